% A level sweep of 100 patterns of a harmonic complex, from Octave and with
% sonabrik-pattern, timed:
%
%   octave-cli --norc --no-history bench/octave_sweep.m [BUILD_DIR] [REPEATS]
%
% BUILD_DIR is a build folder with the Octave functions (in its octave/
% folder) and sonabrik-pattern (default build/release).  The complex is
% the harmonics 100 to 5000 Hz of 100 Hz (50 components) in a frontal free
% field, at 0, 1, ..., 99 dB, the sweep of bench/python-sweep.py.  Each way
% is run REPEATS times (default 7); the fastest and the median are printed:
%
% - Octave: 100 calls of sonabrik_pattern on sonabrik_harmonics' output;
% - Octave: the same 100 stimuli built into a cell array and computed in
%   one batch call; the batch call alone;
% - Octave: the loop of 100 calls of sonabrik_pattern on that cell array
%   against the batch call on it, in REPEATS pairs run in turn: the median
%   of each and the median of the pairs' ratios (batch / loop);
% - one run of sonabrik-pattern on a batch file of the 100 stimuli, started
%   from Octave with system(), its CSV to /dev/null;
% - the same, its CSV read back into Octave with textscan;
% - 100 runs of sonabrik-pattern --harmonics ..., started with system().
%
% Before timing, every pattern from Octave is checked against the
% command's CSV for the same level, bit for bit.
args = argv();
build = 'build/release';
repeats = 7;
if numel(args) >= 1
  build = args{1};
end
if numel(args) >= 2
  repeats = str2double(args{2});
end
build = make_absolute_filename(build);
addpath(fullfile(build, 'octave'));
command = ['"' fullfile(build, 'sonabrik-pattern') '"'];
levels = 0:99;

function p = sweep(levels)
  p = cell(1, numel(levels));
  for k = 1:numel(levels)
    [f, l] = sonabrik_harmonics(100, 5000, 100, levels(k));
    p{k} = sonabrik_pattern(f, l);
  end
end

function stimuli = stimuli_of(levels)
  stimuli = cell(1, numel(levels));
  for k = 1:numel(levels)
    [f, l] = sonabrik_harmonics(100, 5000, 100, levels(k));
    stimuli{k} = {f, l};
  end
end

function loop(stimuli)
  for k = 1:numel(stimuli)
    p = sonabrik_pattern(stimuli{k}{:});
  end
end

function levels_db = batch(levels)
  levels_db = sonabrik_pattern(stimuli_of(levels));
end

function run(command)
  [status, text] = system(command);
  if status ~= 0
    error('octave_sweep:command', '%s: status %d: %s', command, status, text);
  end
end

function levels_db = read_back(command, csv)
  run(command);
  f = fopen(csv);
  columns = textscan(f, '%s %f %f %f', 'Delimiter', ',', 'HeaderLines', 1);
  fclose(f);
  levels_db = reshape(columns{4}, 372, []).';
end

function commands(command, levels)
  for k = 1:numel(levels)
    run(sprintf('%s --harmonics 100:5000:100:%d >/dev/null', command, levels(k)));
  end
end

function timed(name, repeats, fn)
  times = zeros(1, repeats);
  for r = 1:repeats
    start = tic();
    fn();
    times(r) = toc(start);
  end
  printf('%-62s fastest %8.1f ms   median %8.1f ms\n', name, 1e3 * min(times), ...
         1e3 * median(times));
end

% The batch file, with the components' shortest texts (whole numbers).
folder = tempname();
mkdir(folder);
cleanup = onCleanup(@() rmdir(folder, 's'));
batch_file = fullfile(folder, 'sweep.csv');
out_file = fullfile(folder, 'patterns.csv');
f = fopen(batch_file, 'w');
fprintf(f, 'stimulus,frequency_hz,level_db\n');
for level = levels
  fprintf(f, 'L%d,%d,%d\n', [level * ones(1, 50); 100:100:5000; level * ones(1, 50)]);
end
fclose(f);
batch_command = sprintf('%s --components "%s"', command, batch_file);

% The check: the command's CSV, one pattern per level, read back exactly.
run(sprintf('%s -o "%s"', batch_command, out_file));
text = strsplit(strtrim(fileread(out_file)), "\n");
fields = regexp(text(2:end), ',', 'split');
fields = vertcat(fields{:});
from_csv = reshape(str2double(fields(:, 4)), 372, []).';
mine = sweep(levels);
from_batch = batch(levels);
for k = 1:numel(levels)
  if ~isequal(num2hex(mine{k}.level_db), num2hex(from_csv(k, :)')) || ...
     ~isequal(num2hex(from_batch(k, :)'), num2hex(from_csv(k, :)'))
    error('octave_sweep:differ', 'the pattern at %d dB differs from the command''s', levels(k));
  end
end

printf('100 patterns of 50 harmonics, %d repetitions, %d cores, %s:\n', repeats, nproc(), ...
       version());
timed('Octave: sonabrik_pattern(sonabrik_harmonics(...)), 100 calls', repeats, @() sweep(levels));
timed('Octave: one batch call on a cell array of 100', repeats, @() batch(levels));
stimuli = stimuli_of(levels);
timed('Octave: the batch call alone, its cell array built before', repeats, ...
      @() sonabrik_pattern(stimuli));
timed('Octave: 100 calls of sonabrik_pattern on that cell array', repeats, @() loop(stimuli));
looped = zeros(1, repeats);
batched = zeros(1, repeats);
for r = 1:repeats
  start = tic();
  loop(stimuli);
  looped(r) = toc(start);
  start = tic();
  sonabrik_pattern(stimuli);
  batched(r) = toc(start);
end
printf(['the loop and the batch call on the same cell array, %d pairs in turn: loop %.2f ms, ' ...
        'batch %.2f ms (medians); batch / loop %.2f (median of the pairs)\n'], repeats, ...
       1e3 * median(looped), 1e3 * median(batched), median(batched ./ looped));
timed('system(): sonabrik-pattern --components, batch of 100', repeats, ...
      @() run([batch_command ' >/dev/null']));
timed('the same, its CSV read back with textscan', repeats, ...
      @() read_back(sprintf('%s -o "%s"', batch_command, out_file), out_file));
timed('system(): sonabrik-pattern --harmonics ..., 100 runs', repeats, ...
      @() commands(command, levels));
