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
