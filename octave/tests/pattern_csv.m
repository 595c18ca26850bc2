% PATTERN_CSV  Runs sonabrik-pattern and reads back its CSV.
%
%   P = PATTERN_CSV(ARGS) runs the command named by $SONABRIK_PATTERN with
%   the options ARGS (a cell of texts) and -o into a temporary file, and
%   reads the CSV: P is a struct array, one element per pattern (one
%   without a batch), with the fields name (text, '' without a batch),
%   frequency_hz, erb_number and level_db (372x1 columns).  The numbers are
%   the doubles their texts read as: the CSV writes the shortest text that
%   reads back as the same double, and str2double reads it correctly
%   rounded (test_csv checks that it does for every value it compares).
function p = pattern_csv(args)
  out = [tempname() '.csv'];
  cleanup = onCleanup(@() delete_if_there(out));
  command = ['"' getenv('SONABRIK_PATTERN') '"'];
  for k = 1:numel(args)
    command = [command ' ''' args{k} '''']; %#ok<AGROW>
  end
  command = [command ' -o ''' out ''' 2>&1'];
  [status, text] = system(command);
  if status ~= 0
    error('pattern_csv:failed', '%s: status %d: %s', command, status, text);
  end
  lines = strsplit(fileread(out), "\n");
  if ~isempty(lines) && isempty(lines{end})
    lines(end) = [];
  end
  header = strsplit(lines{1}, ',');
  fields = regexp(lines(2:end), ',', 'split');
  fields = vertcat(fields{:});
  batch = strcmp(header{1}, 'stimulus');
  if batch
    names = fields(:, 1);
    fields = fields(:, 2:end);
    header = header(2:end);
  else
    names = repmat({''}, size(fields, 1), 1);
  end
  if ~isequal(header, {'frequency_hz', 'erb_number', 'level_db'})
    error('pattern_csv:header', 'unexpected header %s', lines{1});
  end
  values = str2double(fields);
  [unique_names, first] = unique(names, 'first');
  [~, order] = sort(first);
  unique_names = unique_names(order);
  p = struct('name', {}, 'frequency_hz', {}, 'erb_number', {}, 'level_db', {});
  for k = 1:numel(unique_names)
    rows = strcmp(names, unique_names{k});
    p(k).name = unique_names{k};
    p(k).frequency_hz = values(rows, 1);
    p(k).erb_number = values(rows, 2);
    p(k).level_db = values(rows, 3);
  end
end

function delete_if_there(file)
  if exist(file, 'file')
    delete(file);
  end
end
