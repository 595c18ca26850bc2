% What each function gives back: the pattern's struct of columns, the
% builders' components (numbers the dialogues document), rows and columns
% alike, any real numeric class, and a batch row by row.
warning('off', 'sonabrik:powerWarning');

% One component of 1000 Hz at 60 dB in the frontal field: the corrections
% cancel at 1000 Hz, so the peak at ERB number 15.6 (point 139) reads 60.0
% dB; the first point is ERB number 1.8 (49 Hz), the last 38.9.
p = sonabrik_pattern(1000, 60);
expect(isstruct(p) && isequal(sort(fieldnames(p)), sort({'frequency_hz'; 'erb_number'; 'level_db'})), ...
       'the pattern is a struct of frequency_hz, erb_number, level_db');
for name = {'frequency_hz', 'erb_number', 'level_db'}
  expect(isequal(size(p.(name{1})), [372 1]) && isa(p.(name{1}), 'double'), ...
         '%s is a 372x1 column of doubles', name{1});
end
expect(abs(p.erb_number(1) - 1.8) < 1e-12 && abs(p.erb_number(372) - 38.9) < 1e-12, ...
       'the ERB numbers run from 1.8 to 38.9');
expect(abs(diff(p.erb_number) - 0.1) < 1e-9, 'the ERB numbers step by 0.1');
expect(abs(p.frequency_hz(1) - 49.0) < 0.05, 'the first point is at 49.0 Hz, not %.17g', ...
       p.frequency_hz(1));
expect(abs(p.erb_number(139) - 15.6) < 1e-12 && abs(p.level_db(139) - 60) < 0.05, ...
       'the peak of 1000 Hz at 60 dB: %.17g dB at ERB number %.17g', p.level_db(139), ...
       p.erb_number(139));
expect(all(p.level_db >= -100), 'no level below -100 dB');

% Rows, columns, [] for the defaults and other numeric classes give the
% same bits.
f = [3000 500 1000];
l = [50 70 65];
base = sonabrik_pattern(f, l, 'diffuse');
same = {
  'columns', sonabrik_pattern(f', l', 'diffuse')
  'a row and a column', sonabrik_pattern(f, l', 'diffuse')
  'single', sonabrik_pattern(single(f), single(l), 'diffuse')
  'int16 and uint8', sonabrik_pattern(int16(f), uint8(l), 'diffuse')
};
for k = 1:size(same, 1)
  expect(isequal(num2hex(same{k, 2}.level_db), num2hex(base.level_db)), ...
         '%s: not the same levels as rows of doubles', same{k, 1});
end
expect(isequal(sonabrik_pattern(1000, 60, []), p), '[] for the field is the frontal free field');
expect(isequal(sonabrik_pattern(1000, 60, 'free', []), p), '[] for the eardrum is none');

% One level given for several frequencies is every component's level: the
% pattern of the level repeated, alone and in a batch, in any class.
f = [3000 500 1000];
repeated = sonabrik_pattern(f, [65 65 65], 'diffuse');
[in_batch, ~] = sonabrik_pattern({{f, 65}, {f', int8(65)}, {1000, 60}}, 'diffuse');
one_level = {
  'a row and one level', sonabrik_pattern(f, 65, 'diffuse').level_db
  'a column and one level', sonabrik_pattern(f', 65, 'diffuse').level_db
  'one level of class int8', sonabrik_pattern(f, int8(65), 'diffuse').level_db
  'one level in a batch', in_batch(1, :)'
  'one level of class int8 in a batch', in_batch(2, :)'
};
for k = 1:size(one_level, 1)
  expect(isequal(num2hex(one_level{k, 2}), num2hex(repeated.level_db)), ...
         '%s: not the pattern of the level repeated', one_level{k, 1});
end
expect(isequal(num2hex(in_batch(3, :)'), num2hex(sonabrik_pattern(1000, 60, 'diffuse').level_db)), ...
       'a batch with one level for several frequencies: the next stimulus''s row');

% The builders' components, as the C interface's own checks give them:
% harmonics 200, 400, ..., 1000 Hz; one removed, two added.
[hf, hl] = sonabrik_harmonics(200, 1000, 200, 60);
expect(isequal(hf, (200:200:1000)') && isequal(hl, 60 * ones(5, 1)), 'harmonics 200 to 1000 Hz');
[hf, hl] = sonabrik_harmonics(200, 1000, 200, 60, 600, [300; 1500]);
expect(isequal(hf, [200; 400; 800; 1000; 300; 1500]) && isequal(hl, 60 * ones(6, 1)), ...
       'harmonics without 600 Hz, with 300 and 1500 Hz');
expect(isequal(sonabrik_harmonics(200, 1000, 200, 60, [], []), (200:200:1000)'), ...
       '[] for no removal or addition');
% A white band of 1000 to 1031 Hz at 40 dB per Hz: 31 Hz is above 30, so
% slices of 10 Hz, three whole ones centred at 1005, 1015, 1025 Hz, each
% 40 + 10 log10(10) = 50 dB; the 1 Hz left over misses the power by
% 10 log10(31/30) = 0.14 dB, more than 0.1 dB: the warning.
[wf, wl, warned] = sonabrik_white_band(1000, 1031, 40);
expect(isequal(wf, [1005; 1015; 1025]) && isequal(wl, [50; 50; 50]), 'the white band''s comb');
expect(islogical(warned) && warned, 'the white band''s power warning');
lastwarn('');
warning('on', 'sonabrik:powerWarning');
[~, ~] = sonabrik_white_band(1000, 1031, 40);
[message, id] = lastwarn();
warning('off', 'sonabrik:powerWarning');
expect(strcmp(id, 'sonabrik:powerWarning') && ~isempty(strfind(message, '1000 to 1031 Hz')), ...
       'the power warning is issued: "%s" (%s)', message, id);
% 100 to 1000 Hz: 90 slices of 10 Hz, the last whole, no warning.
[wf, ~, warned] = sonabrik_white_band(100, 1000, 30);
expect(numel(wf) == 90 && wf(1) == 105 && wf(90) == 995 && ~warned, 'the white band 100 to 1000 Hz');
% A pink band of 100 to 10000 Hz: 990 components 10 Hz apart; the
% spectrum level is 30 dB at 1000 Hz and 10 dB per decade lower at 10 times
% the frequency, in each 10 Hz slice 10 dB more than per Hz.
[pf, pl] = sonabrik_pink_band(100, 10000, 30);
expect(numel(pf) == 990 && numel(pl) == 990, 'the pink band has %d components, not 990', numel(pf));
expect(all(abs(diff(pf) - 10) < 1e-9), 'the pink band''s components are 10 Hz apart');
expect(all(abs(pl - (40 - 10 * log10(pf / 1000))) < 0.05), 'the pink band falls 10 dB per decade');
[~, pl500] = sonabrik_pink_band(100, 10000, 30, 500);
expect(all(abs(pl - pl500 - 10 * log10(2)) < 1e-9), ...
       'with the same level at 500 Hz instead of 1000 Hz every level is 10 log10(2) dB lower');
% Third octaves: band 14 (1 kHz) alone, 20 components carrying 60 dB.
bands = -100 * ones(1, 26);
bands(14) = 60;
[tf, tl] = sonabrik_third_octaves(bands);
expect(numel(tf) == 20 && abs(10 * log10(sum(10 .^ (tl / 10))) - 60) < 1e-9 && ...
       tf(1) > 891 && tf(end) < 1123, 'third-octave band 14: 20 components of 60 dB in all');
[tf2, tl2] = sonabrik_third_octaves(bands');
expect(isequal(tf2, tf) && isequal(tl2, tl), 'the 26 levels as a column');
% Every builder gives columns.
for out = {hf, hl, wf, pf, pl, tf, tl}
  expect(iscolumn(out{1}), 'a builder''s output is a column');
end

% The eardrum file, as a table and as a name; its pattern over headphones.
file = fullfile(getenv('SONABRIK_SOURCE_DIR'), 'octave', 'tests', 'eardrum-table.txt');
[ef, ec] = sonabrik_read_eardrum(file);
expect(isequal(ef, [125; 250; 500; 1000; 4000]) && isequal(ec, [0; 1; 3; 6; 2]), ...
       'the eardrum file''s five points');
by_name = sonabrik_pattern(1000, 60, 'headphones', file);
by_table = sonabrik_pattern(1000, 60, 'headphones', {ef', ec});
expect(isequal(by_name, by_table), 'the eardrum file by name and as a table');
expect(~isequal(by_name.level_db, sonabrik_pattern(1000, 60, 'headphones').level_db), ...
       'the eardrum table changes the pattern');

% A batch is the single patterns row by row, and its grid theirs.
stimuli = {{1000, 60}, {hf, hl}, {wf', 30 * ones(1, 90)}, {pf, pl}};
[levels, grid] = sonabrik_pattern(stimuli, 'headphones', file);
expect(isequal(size(levels), [4 372]), 'a batch of 4 is 4x372, not %dx%d', size(levels, 1), ...
       size(levels, 2));
expect(isequal(sort(fieldnames(grid)), sort({'frequency_hz'; 'erb_number'})), ...
       'the grid holds frequency_hz and erb_number');
for k = 1:numel(stimuli)
  one = sonabrik_pattern(stimuli{k}{:}, 'headphones', file);
  expect(isequal(num2hex(levels(k, :)'), num2hex(one.level_db)), 'batch row %d', k);
  expect(isequal(grid.frequency_hz, one.frequency_hz) && isequal(grid.erb_number, one.erb_number), ...
         'the batch grid, stimulus %d', k);
end
expect(isequal(sonabrik_pattern(stimuli'), sonabrik_pattern(stimuli)), ...
       'a column of stimuli is a row of them');
[none, grid0] = sonabrik_pattern({});
expect(isequal(size(none), [0 372]) && isequal(grid0, grid), ...
       'an empty batch: 0x372 levels and the grid');

% The version is the project's.
v = sonabrik_version();
expect(ischar(v) && strcmp(v, getenv('SONABRIK_VERSION')), 'the version "%s"', v);
printf('the functions'' outputs hold\n');
