% Every function has a help text that names its arguments, units and
% errors, and `help` finds it beside the compiled file that runs.
% The function; words its help text must hold.
cases = {
  'sonabrik_pattern', {'FREQ_HZ', 'LEVEL_DB', 'FIELD', 'EARDRUM', 'STIMULI', '372x1', ...
                       'frequency_hz', 'erb_number', 'level_db', 'n-by-372', 'Hz', 'dB SPL', ...
                       '''free''', '''diffuse''', '''headphones''', 'sonabrik:badInput', 'sonabrik:file'}
  'sonabrik_harmonics', {'FIRST', 'LAST', 'F0', 'LEVEL', 'REMOVE', 'ADD', 'Hz', 'dB SPL', ...
                         'sonabrik:badInput'}
  'sonabrik_white_band', {'LO', 'HI', 'SPECTRUM_LEVEL', 'POWER_WARNING', 'Hz', 'dB per Hz', ...
                          'sonabrik:powerWarning', 'sonabrik:badInput'}
  'sonabrik_pink_band', {'LO', 'HI', 'LEVEL', 'REF', 'Hz', 'dB', 'sonabrik:badInput'}
  'sonabrik_third_octaves', {'LEVELS_BY_BAND', '26', 'dB', '-100', 'sonabrik:badInput'}
  'sonabrik_read_eardrum', {'PATH', 'FREQUENCY_HZ', 'CORRECTION_DB', 'Hz', 'dB', 'sonabrik:file', ...
                            'sonabrik:badInput'}
  'sonabrik_sound', {'SAMPLES', 'RATE_HZ', 'CALIBRATION', 'LEVEL_DB', 'CHANNEL', 'START_S', ...
                     'DURATION_S', 'RESOLUTION_HZ', '''rms''', '''full-scale''', 'dB SPL', ...
                     'sonabrik:soundWarning', 'sonabrik:badInput'}
  'sonabrik_over_time', {'FILE', 'SAMPLES', 'RATE_HZ', 'CALIBRATION', 'LEVEL_DB', 'LEVELS', ...
                         'TIMES', 'GRID', 'frames x 372', '''channel''', '''start_s''', ...
                         '''duration_s''', '''frame_s''', '''hop_s''', '''rms_band''', ...
                         '''field''', '''eardrum''', '''jobs''', '''rms''', '''full-scale''', ...
                         'dB SPL', 'sonabrik:soundWarning', 'sonabrik:badInput', ...
                         'sonabrik:file', 'See also SONABRIK_SOUND'}
  'sonabrik_version', {'major.minor', 'sonabrik:badInput'}
};
for k = 1:size(cases, 1)
  [name, words] = cases{k, :};
  [text, format] = get_help_text(name);
  expect(strcmp(format, 'plain text'), '%s: its help is %s, not plain text', name, format);
  expect(strncmp(text, [upper(name) '  '], numel(name) + 2), ...
         '%s: the help does not begin with the name in capitals', name);
  for w = words
    expect(~isempty(strfind(text, w{1})), '%s: the help does not mention %s', name, w{1});
  end
  % The help text sits beside the compiled file that runs.
  [where, ~] = fileparts(which(name));
  [help_where, ~] = fileparts(file_in_loadpath([name '.m']));
  expect(strcmp(which(name), fullfile(where, [name '.' mexext()])), ...
         '%s runs from %s, not from its compiled file', name, which(name));
  expect(strcmp(where, help_where), '%s: the help text is not beside the compiled file', name);
  % `help` itself prints it.
  printed = evalc(['help ' name]);
  expect(~isempty(strfind(printed, words{1})), 'help %s does not print the help text', name);
end

% The See also line of each help names the functions related to it, as
% below, and each of them names it back.
% The function; the functions its See also line names.
related = {
  'sonabrik_pattern', {'sonabrik_harmonics', 'sonabrik_white_band', 'sonabrik_pink_band', ...
                       'sonabrik_third_octaves', 'sonabrik_sound', 'sonabrik_over_time', ...
                       'sonabrik_read_eardrum', 'sonabrik_version'}
  'sonabrik_harmonics', {'sonabrik_pattern', 'sonabrik_white_band', 'sonabrik_pink_band', ...
                         'sonabrik_third_octaves'}
  'sonabrik_white_band', {'sonabrik_pattern', 'sonabrik_harmonics', 'sonabrik_pink_band', ...
                          'sonabrik_third_octaves'}
  'sonabrik_pink_band', {'sonabrik_pattern', 'sonabrik_harmonics', 'sonabrik_white_band', ...
                         'sonabrik_third_octaves'}
  'sonabrik_third_octaves', {'sonabrik_pattern', 'sonabrik_harmonics', 'sonabrik_white_band', ...
                             'sonabrik_pink_band'}
  'sonabrik_read_eardrum', {'sonabrik_pattern', 'sonabrik_over_time'}
  'sonabrik_sound', {'sonabrik_pattern', 'sonabrik_over_time'}
  'sonabrik_over_time', {'sonabrik_pattern', 'sonabrik_sound', 'sonabrik_read_eardrum'}
  'sonabrik_version', {'sonabrik_pattern'}
};
% The names after "See also", to the end of the text, in small letters.
function names = see_also(name)
  text = get_help_text(name);
  at = strfind(text, 'See also ');
  names = {};
  if ~isempty(at)
    names = lower(regexp(text(at(end):end), 'SONABRIK_[A-Z_]+', 'match'));
  end
end
expect(isequal(sort(related(:, 1)), sort(cases(:, 1))), 'every function has its related ones');
for k = 1:size(related, 1)
  [name, expected] = related{k, :};
  named = see_also(name);
  expect(isequal(sort(named), sort(expected)), '%s: See also %s, not %s', name, ...
         strjoin(named, ', '), strjoin(expected, ', '));
  for other = named
    expect(any(strcmp(see_also(other{1}), name)), '%s names %s, which does not name it back', ...
           name, other{1});
  end
end

% Without the compiled file the .m file says what is missing.
folder = tempname();
mkdir(folder);
cleanup = onCleanup(@() rmdir(folder, 's'));
source = fileparts(which('sonabrik_not_built'));
copyfile(fullfile(source, 'sonabrik_version.m'), folder);
copyfile(fullfile(source, 'sonabrik_not_built.m'), folder);
rmpath(source);
addpath(folder);
try
  sonabrik_version();
  e = [];
catch e
end
rmpath(folder);
addpath(source);
expect(~isempty(e), 'sonabrik_version ran without its compiled file');
expect(strcmp(e.identifier, 'sonabrik:notBuilt') && ~isempty(strfind(e.message, 'sonabrik_version.mex')), ...
       'without the compiled file: %s (%s)', e.message, e.identifier);
expect(strcmp(sonabrik_version(), getenv('SONABRIK_VERSION')), 'the compiled file runs again');
printf('%d help texts present\n', size(cases, 1));
