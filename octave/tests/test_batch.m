% A batch runs on the library's threads (SONABRIK_THREADS of them), each
% row bit for bit the single pattern of its stimulus, and the stimulus
% reported when several are at fault is the first, by its form or by the
% model, whatever the threads did.
setenv('SONABRIK_THREADS', '4');

% The threads of this process, counted by the system.
function n = threads_now()
  n = numel(dir('/proc/self/task')) - 2;
end

% A batch of small stimuli (whose sums no pattern shares out itself) makes
% the pool's threads beside the caller, which stay for later batches.
before = threads_now();
sonabrik_pattern(repmat({{1000, 60}}, 1, 100));
expect(threads_now() >= before + 3, ...
       'the batch ran on %d threads of its own, not the 3 beside the caller', ...
       threads_now() - before);

% 120 stimuli of different sizes, so that the threads finish them out of
% order: tones, harmonic complexes and noise bands.
stimuli = cell(1, 120);
for k = 1:numel(stimuli)
  switch mod(k, 4)
    case 0
      stimuli{k} = {100 * k, 60};
    case 1
      [f, l] = sonabrik_harmonics(100, 5000, 100, mod(k, 90));
      stimuli{k} = {f, l};
    case 2
      [f, l] = sonabrik_white_band(100, 100 + 50 * k, 30);
      stimuli{k} = {f, l};
    otherwise
      [f, l] = sonabrik_pink_band(500, 8000, 20 + mod(k, 50));
      stimuli{k} = {f, l};
  end
end
alone = zeros(numel(stimuli), 372);
for k = 1:numel(stimuli)
  p = sonabrik_pattern(stimuli{k}{:}, 'diffuse');
  alone(k, :) = p.level_db';
end

[levels, grid] = sonabrik_pattern(stimuli, 'diffuse');
expect(isequal(num2hex(levels(:)), num2hex(alone(:))), 'the batch rows are the single patterns');
expect(isequal(grid.frequency_hz, p.frequency_hz) && isequal(grid.erb_number, p.erb_number), ...
       'the batch grid is the patterns''');

% More stimuli than the gateway hands the library at once (2048): tones
% and pairs of tones in several numeric classes, some with one level for
% both, each row the pattern of its stimulus alone.
many = cell(1, 2 * 2048 + 5);
for k = 1:numel(many)
  switch mod(k, 4)
    case 0
      many{k} = {100 + 3 * k, mod(k, 97)};
    case 1
      many{k} = {single([200 + k, 5000 - k]), int16([40, 20 + mod(k, 60)])};
    case 2
      many{k} = {[300 + k; 4000], 50};
    otherwise
      many{k} = {uint16(1000 + mod(k, 4000)), int8(mod(k, 90))};
  end
end
alone = zeros(numel(many), 372);
for k = 1:numel(many)
  p = sonabrik_pattern(many{k}{:});
  alone(k, :) = p.level_db';
end
levels = sonabrik_pattern(many);
expect(isequal(size(levels), [numel(many) 372]), 'a batch of %d is %dx%d', numel(many), ...
       size(levels, 1), size(levels, 2));
differ = find(any(num2hex(levels(:)) ~= num2hex(alone(:)), 2), 1);
expect(isempty(differ), 'the batch of %d: row %d is not its single pattern', numel(many), ...
       mod(differ - 1, numel(many)) + 1);

% The first stimulus at fault, by the model (a frequency below the range)
% or by its form (not a cell), is the one reported.
function message = failure_of(stimuli)
  message = '';
  try
    sonabrik_pattern(stimuli);
  catch e
    message = e.message;
  end
end
tone = {1000, 60};
low = {10, 60};
% The model's message for the low tone, as a single pattern words it.
try
  sonabrik_pattern(low{:});
catch e
  low_text = strrep(e.message, 'sonabrik_pattern: ', '');
end
expect(strcmp(failure_of({low}), ['sonabrik_pattern: stimulus 1: ' low_text]), ...
       'a batch of the low tone alone: %s', failure_of({low}));
cases = {
  % the stimuli, those at fault (index: 'low' or 'form'), the message expected
  120, {50, 'low'; 90, 'low'}, sprintf('stimulus 50: %s', low_text)
  120, {50, 'low'; 90, 'form'}, sprintf('stimulus 50: %s', low_text)
  120, {50, 'form'; 90, 'low'}, 'stimulus 50 must be a cell {freq_hz, level_db}, not double'
  120, {1, 'low'; 2, 'low'}, sprintf('stimulus 1: %s', low_text)
  120, {120, 'low'}, sprintf('stimulus 120: %s', low_text)
  % beyond the first 2048 stimuli, which go to the library first
  5000, {3000, 'low'; 4100, 'low'}, sprintf('stimulus 3000: %s', low_text)
  5000, {2049, 'low'; 4100, 'form'}, sprintf('stimulus 2049: %s', low_text)
  5000, {4097, 'low'; 4999, 'low'}, sprintf('stimulus 4097: %s', low_text)
  5000, {2048, 'low'; 2049, 'low'}, sprintf('stimulus 2048: %s', low_text)
};
for c = 1:size(cases, 1)
  batch = repmat({tone}, 1, cases{c, 1});
  faults = cases{c, 2};
  for f = 1:size(faults, 1)
    if strcmp(faults{f, 2}, 'low')
      batch{faults{f, 1}} = low;
    else
      batch{faults{f, 1}} = 7;
    end
  end
  for round = 1:5
    got = failure_of(batch);
    expect(~isempty(strfind(got, cases{c, 3})), 'case %d, round %d: "%s", not "%s"', c, round, ...
           got, cases{c, 3});
  end
end
printf('the batch on the library''s threads holds\n');
