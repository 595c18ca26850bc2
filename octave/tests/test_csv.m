% The patterns computed in Octave are sonabrik-pattern's, bit for bit, for
% every kind of stimulus and every sound field, one stimulus at a time and
% as a batch.
warning('off', 'sonabrik:powerWarning');
eardrum_file = fullfile(getenv('SONABRIK_SOURCE_DIR'), 'octave', 'tests', 'eardrum-table.txt');
[table_hz, table_db] = sonabrik_read_eardrum(eardrum_file);

% What; the command's options; the stimulus in Octave; field; eardrum.
cases = {
  'a tone', {'--tone', '1000:60'}, {1000, 60}, 'free', []
  'two tones out of order, as a row', {'--tone', '3000:50', '--tone', '500:70'}, ...
      {[3000 500], [50 70]}, 'free', []
  'two tones out of order, as a column', {'--tone', '3000:50', '--tone', '500:70'}, ...
      {[3000; 500], [50; 70]}, 'diffuse', []
  'harmonics', {'--harmonics', '200:1000:200:60'}, stimulus('harmonics', 200, 1000, 200, 60), ...
      'free', []
  'harmonics, diffuse', {'--harmonics', '100:5000:100:45.5'}, ...
      stimulus('harmonics', 100, 5000, 100, 45.5), 'diffuse', []
  'white band', {'--white', '100:1000:30'}, stimulus('white_band', 100, 1000, 30), 'free', []
  'white band with the power warning', {'--white', '1000:1031:40'}, ...
      stimulus('white_band', 1000, 1031, 40), 'diffuse', []
  'pink band', {'--pink', '100:10000:30'}, stimulus('pink_band', 100, 10000, 30), 'free', []
  'pink band with its reference', {'--pink', '50:2000:40:500'}, ...
      stimulus('pink_band', 50, 2000, 40, 500), 'headphones', []
  'third octave 14', {'--third', '14:60'}, ...
      stimulus('third_octaves', [-100 * ones(1, 13), 60, -100 * ones(1, 12)]), 'free', []
  'third octaves 1, 10 and 26', {'--third', '1:50', '--third', '10:40', '--third', '26:70'}, ...
      stimulus('third_octaves', [50, -100 * ones(1, 8), 40, -100 * ones(1, 15), 70]'), 'diffuse', []
  'harmonics and a white band', {'--harmonics', '200:1000:200:60', '--white', '100:1000:30'}, ...
      stimulus('pool', stimulus('harmonics', 200, 1000, 200, 60), ...
               stimulus('white_band', 100, 1000, 30)), 'diffuse', []
  'headphones', {'--harmonics', '200:1000:200:60'}, ...
      stimulus('harmonics', 200, 1000, 200, 60), 'headphones', []
  'headphones, eardrum file', {'--tone', '1000:60', '--tone', '3000:55', ...
      '--eardrum', eardrum_file}, {[1000 3000], [60 55]}, 'headphones', eardrum_file
  'headphones, eardrum table', {'--white', '200:4000:20', ...
      '--eardrum', eardrum_file}, stimulus('white_band', 200, 4000, 20), 'headphones', ...
      {table_hz', table_db'}
};

for k = 1:size(cases, 1)
  [what, options, stim, field, eardrum] = cases{k, :};
  options = [options, {'--field', field}];
  csv = pattern_csv(options);
  if numel(csv) ~= 1
    error('test_csv:count', '%s: %d patterns in the CSV', what, numel(csv));
  end
  mine = sonabrik_pattern(stim{1}, stim{2}, field, eardrum);
  same_pattern(what, mine, csv);
end

% The same stimuli as one batch in each field: a batch file written from
% Octave's components with 17 digits, against one cell array.
for field = {'free', 'diffuse', 'headphones'}
  f = fopen([tempname() '.csv'], 'w+');
  name = fopen(f);
  cleanup = onCleanup(@() delete(name));
  fprintf(f, 'stimulus,frequency_hz,level_db\n');
  stimuli = cases(:, 3)';
  for k = 1:numel(stimuli)
    fprintf(f, 's%d,%.17g,%.17g\n', [k * ones(1, numel(stimuli{k}{1})); stimuli{k}{1}(:)'; ...
                                      stimuli{k}{2}(:)']);
  end
  fclose(f);
  csv = pattern_csv({'--components', name, '--field', field{1}});
  [levels, grid] = sonabrik_pattern(stimuli, field{1});
  if numel(csv) ~= numel(stimuli) || ~isequal(size(levels), [numel(stimuli) 372])
    error('test_csv:batch', '%s batch: %d patterns in the CSV, %dx%d levels', field{1}, ...
          numel(csv), size(levels, 1), size(levels, 2));
  end
  for k = 1:numel(stimuli)
    mine = struct('frequency_hz', grid.frequency_hz, 'erb_number', grid.erb_number, ...
                  'level_db', levels(k, :)');
    same_pattern(sprintf('%s batch, stimulus %d (%s)', field{1}, k, cases{k, 1}), mine, csv(k));
  end
  clear cleanup;
end
printf('%d stimuli alone and in 3 batches: the same bits as sonabrik-pattern\n', size(cases, 1));
