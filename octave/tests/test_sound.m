% The components of a recording's samples, analysed in Octave, give
% sonabrik-pattern's pattern of the same file bit for bit: the example
% file read with audioread (16-bit samples scaled by 2^-15, as the
% library's own reader scales them), both calibrations, a stretch, a
% channel of two; and bad samples are refused with the identifier.
wav = fullfile(getenv('SONABRIK_SOURCE_DIR'), 'examples', 'sound', 'vowel.wav');
[x, fs] = audioread(wav);
% What; the command's options after the file; the analysis in Octave.
cases = {
  'RMS level', {'--rms-level', '70'}, @() sonabrik_sound(x, fs, 'rms', 70)
  'full-scale level, diffuse', {'--full-scale-level', '90', '--field', 'diffuse'}, ...
      @() sonabrik_sound(x, fs, 'full-scale', 90)
  'a stretch at another resolution', {'--rms-level', '65', '--start', '0.25', '--duration', '1', ...
      '--resolution', '3'}, @() sonabrik_sound(x, fs, 'rms', 65, [], 0.25, 1, 3)
  'the samples as a row', {'--rms-level', '70'}, @() sonabrik_sound(x', fs, 'rms', 70)
};
for k = 1:size(cases, 1)
  [what, options, analyse] = cases{k, :};
  field = 'free';
  if any(strcmp(options, '--field'))
    field = options{find(strcmp(options, '--field')) + 1};
  end
  csv = pattern_csv([{'--sound', wav}, options]);
  [f, l] = analyse();
  same_pattern(what, sonabrik_pattern(f, l, field), csv);
end

% Two channels: each an ear, the second chosen alone as sonabrik-pattern
% chooses it (at full scale, since an RMS level holds for all the
% channels analysed together), 6.02 dB below the first.
stereo = [x, 0.5 * x];
[f, l] = sonabrik_sound(stereo, fs, 'full-scale', 90);
expect(iscell(f) && numel(f) == 2 && iscell(l) && numel(l) == 2, ...
       'two channels give two cells of components');
[f2, l2] = sonabrik_sound(stereo, fs, 'full-scale', 90, 2);
expect(isequal(f2, f{2}) && isequal(l2, l{2}), 'channel 2 alone is the second cell');
expect(isequal(f{1}, f{2}) && max(abs(l{1} - l{2} - 20 * log10(2))) < 1e-9, ...
       'half the amplitude is 6.02 dB less in every slice');

% An RMS level states the louder channel by default, each channel with
% 'each': the second then has the first's levels.
[f, l] = sonabrik_sound(stereo, fs, 'rms', 70);
expect(max(abs(l{1} - l{2} - 20 * log10(2))) < 1e-9, 'the louder channel keeps its lead');
[f, l] = sonabrik_sound(stereo, fs, 'rms', 70, [], [], [], [], 'each', 'whole');
expect(max(abs(l{1} - l{2})) < 1e-9, 'each channel alone at the stated level');

% Bad samples and arguments, with the identifier.
bad = {
  @() sonabrik_sound([x(1:100); NaN; x(102:end)], fs, 'rms', 70), 'not a finite number'
  @() sonabrik_sound(zeros(48000, 1), fs, 'rms', 70), ''
  @() sonabrik_sound(x(1:200), fs, 'rms', 70), 'shortest analysed'
  @() sonabrik_sound(x, fs, 'rms', 70, [], [], [], [], 'loud'), 'rms_channels'
  @() sonabrik_sound(x, fs, 'rms', 70, [], [], [], [], 'each', 'some'), 'rms_band'
  @() sonabrik_sound(x, fs, 'loud', 70), 'neither'
  @() sonabrik_sound(x, fs, 'rms', 70, 2), 'channel'
  @() sonabrik_sound('abc', fs, 'rms', 70), ''
  @() sonabrik_sound([], fs, 'rms', 70), ''
};
for k = 1:size(bad, 1)
  e = [];
  try
    bad{k, 1}();
  catch err
    e = err;
  end
  expect(~isempty(e), 'bad case %d was accepted', k);
  expect(strcmp(e.identifier, 'sonabrik:badInput'), 'bad case %d: identifier %s (%s)', k, ...
         e.identifier, e.message);
  expect(isempty(bad{k, 2}) || ~isempty(strfind(e.message, bad{k, 2})), ...
         'bad case %d: the message "%s" does not say "%s"', k, e.message, bad{k, 2});
end
printf('%d analyses of the example recording: the same bits as sonabrik-pattern --sound\n', ...
       size(cases, 1));
