% Excitation over time in Octave: a file gives the bits of its samples read
% with audioread; each frame's row is, bit for bit, the pattern of the
% long-term analysis of that frame's samples alone (sonabrik_sound, then
% sonabrik_pattern) at the full-scale level; a steady tone's inner frames
% are its tone's pattern; frames wholly in silence are silent; and the
% refusals carry the library's messages with their identifiers.
wav = fullfile(getenv('SONABRIK_SOURCE_DIR'), 'examples', 'sound', 'vowel.wav');
[x, fs] = audioread(wav);

% The file and its samples (16-bit samples scaled by 2^-15 both ways).
[from_file, t_file, g_file] = sonabrik_over_time(wav, 'rms', 65, 'hop_s', 0.02);
[from_samples, t_samples, g_samples] = sonabrik_over_time(x, fs, 'rms', 65, 'hop_s', 0.02);
expect(isequal(size(from_file), [g_file.frames 372]) && isequal(size(t_file), [g_file.frames 1]), ...
       'the levels are frames x 372, the times a column');
expect(isequal(num2hex(from_file(:)), num2hex(from_samples(:))) && isequal(t_file, t_samples), ...
       'the file and its samples differ');
expect(g_file.hop == 960 && g_file.frame_length == 2048 && abs(g_file.rms_level_db - 65) < 1e-9, ...
       'the grid of the file: hop %d, frame %d', g_file.hop, g_file.frame_length);

% Channel 2 of two, from 0.25 s (sample 12000), frames of 1024 samples 300
% apart, diffuse field, full scale at 90 dB.
stereo = [x, 0.5 * x];
[levels, times, g] = sonabrik_over_time(stereo, fs, 'full-scale', 90, 'channel', 2, ...
                                        'start_s', 0.25, 'frame_s', 1024 / fs, 'hop_s', 300 / fs, ...
                                        'field', 'diffuse');
expected_frames = floor((numel(x) - 12000 - 1024) / 300) + 1;
expect(g.frames == expected_frames && size(levels, 1) == expected_frames, '%d frames, not %d', ...
       g.frames, expected_frames);
expect(g.channel == 2 && g.channels == 2 && isempty(g.rms_level_db), 'the grid of channel 2');
for k = [1, 8, g.frames]
  first = 12000 + (k - 1) * 300;
  expect(abs(times(k) - (first + 512) / fs) < 1e-12, 'frame %d: its time is %.17g', k, times(k));
  [f, l] = sonabrik_sound(stereo(first + (1:1024), 2), fs, 'full-scale', 90);
  p = sonabrik_pattern(f, l, 'diffuse');
  expect(isequal(num2hex(levels(k, :)'), num2hex(p.level_db)), ...
         'frame %d is not the pattern of its samples', k);
  expect(isequal(num2hex(g.erb_number), num2hex(p.erb_number)) && ...
         isequal(num2hex(g.frequency_hz), num2hex(p.frequency_hz)), 'the points of the grid');
end

% A steady 1 kHz tone at 70 dB: every inner frame within 0.1 dB of the
% tone's pattern wherever that is within 40 dB of its peak.  Before it,
% 9600 samples of silence: frames 1 to 16 lie wholly in them
% ((16 - 1) * 480 + 2048 = 9248 <= 9600), the 17th reaches the tone.
tone = 0.1 * sin(2 * pi * 1000 * (0:23999)' / fs);
[levels, ~, g] = sonabrik_over_time([zeros(9600, 1); tone], fs, 'full-scale', 100);
expect(all(g.silent(1:16)) && ~any(g.silent(17:end)), 'the silent frames');
expect(all(all(levels(1:16, :) == -100)), 'a silent frame is at the floor');
[levels, ~, g] = sonabrik_over_time(tone, fs, 'rms', 70);
p = sonabrik_pattern(1000, 70);
near = p.level_db >= max(p.level_db) - 40;
for k = 2:g.frames - 1
  worst = max(abs(levels(k, near)' - p.level_db(near)));
  expect(worst <= 0.1, 'frame %d of the tone is %.3f dB off', k, worst);
end

% Several channels and none chosen: the first, with a warning.
lastwarn('');
sonabrik_over_time(stereo, fs, 'rms', 65, 'hop_s', 0.04);
[text, id] = lastwarn();
expect(strcmp(id, 'sonabrik:soundWarning') && ~isempty(strfind(text, '2 channels')), ...
       'no warning of the channel chosen: %s (%s)', text, id);

% The call; its identifier; a piece of its message.
bad = {
  @() sonabrik_over_time(tone, fs, 'rms', 70, 'frame_s', 0), 'sonabrik:badInput', ...
      'the samples: the frame length 0 s is not a time above 0'
  @() sonabrik_over_time(tone, fs, 'rms', 70, 'hop_s', 0.05), 'sonabrik:badInput', ...
      'the samples: a hop of 0.05 s (2400 samples) is longer than the frame, 2048 samples'
  @() sonabrik_over_time(tone, fs, 'rms', 70, 'hop_s', 1e-6), 'sonabrik:badInput', ...
      'the samples: a hop of 1e-06 s at 48000 Hz is less than one sample'
  @() sonabrik_over_time(tone(1:2000), fs, 'rms', 70), 'sonabrik:badInput', ...
      'the samples: the stretch of 0.0416667 s (2000 samples) is shorter than one frame'
  @() sonabrik_over_time(wav, 'rms', 70, 'frame_s', 0.001), 'sonabrik:badInput', ...
      [wav ': a frame of 0.001 s at 48000 Hz is shorter than the shortest analysed, 256 samples']
  @() sonabrik_over_time(zeros(48000, 1), fs, 'rms', 70), 'sonabrik:badInput', 'silent'
  @() sonabrik_over_time(tone, fs, 'rms', 70, 'channel', 2), 'sonabrik:badInput', 'channel 2'
  @() sonabrik_over_time(tone, fs, 'rms', 70, 'eardrum', {[100 1000 5000], [0 1 2]}), ...
      'sonabrik:badInput', 'an eardrum correction is used only with headphones'
  @() sonabrik_over_time('/nonexistent/sound.wav', 'rms', 70), 'sonabrik:file', ...
      '/nonexistent/sound.wav'
  @() sonabrik_over_time(tone, fs, 'loud', 70), 'sonabrik:badInput', 'neither'
  @() sonabrik_over_time(tone, fs, 'rms', 70, 'hop'), 'sonabrik:badInput', 'in pairs'
  @() sonabrik_over_time(tone, fs, 'rms', 70, 'step_s', 0.01), 'sonabrik:badInput', ...
      '''step_s'' is not an option'
  @() sonabrik_over_time(tone, fs, 'rms', 70, 'rms_band', 'some'), 'sonabrik:badInput', 'rms_band'
  @() sonabrik_over_time(tone, fs, 'rms', 70, 'jobs', -1), 'sonabrik:badInput', 'jobs'
  @() sonabrik_over_time(tone, fs, 'rms'), 'sonabrik:badInput', 'takes samples'
};
for k = 1:size(bad, 1)
  [call, id, piece] = bad{k, :};
  e = [];
  try
    call();
  catch err
    e = err;
  end
  expect(~isempty(e), 'bad case %d was accepted', k);
  expect(strcmp(e.identifier, id) && ~isempty(strfind(e.message, piece)), ...
         'bad case %d: %s (%s), not %s with "%s"', k, e.message, e.identifier, id, piece);
end
printf('over time: frames against their long-term analysis, the tone, %d refusals\n', size(bad, 1));
