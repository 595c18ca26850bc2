% Any value in any argument place: each call either computes or raises an
% error with one of the library's identifiers and the function's name;
% none crashes the interpreter (under the sanitizers none reads or writes
% out of bounds either).
warning('off', 'sonabrik:powerWarning');
warning('off', 'sonabrik:soundWarning');
odd = {[], {}, {[], []}, {1000, 60}, {{1000, 60}}, struct(), struct('a', {1, 2}), 'x', '', ...
       ['ab'; 'cd'], NaN, Inf, -Inf, true, [true false], 1 + 2i, int8(-5), uint64(18e18), ...
       single(NaN), sparse(3), zeros(2, 2, 2), zeros(0, 3), @sin, cell(1, 2), -1, 0, 1e308, ...
       1:2049};
% Each function with arguments it takes; each place in turn is replaced.
calls = {
  'sonabrik_pattern', {1000, 60, 'free', []}
  'sonabrik_pattern', {[500 1000], [60 70], 'headphones', {[125 250 500], [0 1 3]}}
  'sonabrik_pattern', {{{1000, 60}, {500, 40}}, 'diffuse', []}
  'sonabrik_harmonics', {200, 1000, 200, 60, 400, 300}
  'sonabrik_white_band', {100, 1000, 30}
  'sonabrik_pink_band', {100, 1000, 30, 500}
  'sonabrik_third_octaves', {zeros(1, 26)}
  'sonabrik_read_eardrum', {fullfile(getenv('SONABRIK_SOURCE_DIR'), 'octave', 'tests', 'eardrum-table.txt')}
  'sonabrik_over_time', {sin((1:4000)' / 7), 48000, 'full-scale', 90, 'hop_s', 0.01, 'field', ...
                         'headphones', 'eardrum', {[125 250 500], [0 1 3]}}
  'sonabrik_over_time', {fullfile(getenv('SONABRIK_SOURCE_DIR'), 'examples', 'sound', 'vowel.wav'), ...
                         'rms', 60, 'start_s', 1.4, 'channel', 1}
};
tried = 0;
for c = 1:size(calls, 1)
  [name, args] = calls{c, :};
  for place = 1:numel(args) + 1
    for v = 1:numel(odd)
      these = args;
      these{place} = odd{v};
      tried = tried + 1;
      try
        feval(name, these{:});
      catch e
        expect(any(strcmp(e.identifier, {'sonabrik:badInput', 'sonabrik:file'})), ...
               '%s, value %d in place %d: %s (%s)', name, v, place, e.message, e.identifier);
        expect(strncmp(e.message, [name ': '], numel(name) + 2), ...
               '%s, value %d in place %d: the message "%s" does not name the function', name, v, ...
               place, e.message);
      end
    end
  end
end
% A NUL byte and long texts in the field and the file's name.
for text = {char(zeros(1, 3)), repmat('a', 1, 5000), ['free' char(0)]}
  for call = {@() sonabrik_pattern(1000, 60, text{1}), @() sonabrik_read_eardrum(text{1}), ...
              @() sonabrik_pattern(1000, 60, 'headphones', text{1})}
    tried = tried + 1;
    try
      call{1}();
      error('test:failed', 'a bad text was taken');
    catch e
      expect(any(strcmp(e.identifier, {'sonabrik:badInput', 'sonabrik:file'})), '%s (%s)', ...
             e.message, e.identifier);
    end
  end
end
p = sonabrik_pattern(1000, 60);
expect(abs(p.level_db(139) - 60) < 0.05, 'the interpreter still computes');
printf('%d calls with odd values: each computed or refused with its identifier\n', tried);
