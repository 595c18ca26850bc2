% SAME_PATTERN  Fails unless a pattern from Octave is the command's.
%
%   SAME_PATTERN(WHAT, MINE, CSV) compares the struct MINE (frequency_hz,
%   erb_number and, or the levels alone as LEVELS, level_db) with the
%   struct CSV read by PATTERN_CSV.  The frequencies and levels must be
%   the same bits (num2hex tells 0 from -0 and every last bit); the ERB
%   numbers within 1e-12, since the CSV may write them as the grid's
%   decimals (1.9 for 1.8 + 0.1) rather than the library's doubles.
function same_pattern(what, mine, csv)
  check_parse(what, mine.frequency_hz);
  check_parse(what, mine.level_db);
  bits(what, 'frequency_hz', mine.frequency_hz, csv.frequency_hz);
  bits(what, 'level_db', mine.level_db, csv.level_db);
  if any(size(mine.erb_number) ~= [372 1]) || any(abs(mine.erb_number - csv.erb_number) > 1e-12)
    error('same_pattern:erb', '%s: the ERB numbers differ', what);
  end
end

function bits(what, name, a, b)
  if ~isequal(size(a), [372 1]) || ~isequal(size(b), [372 1])
    error('same_pattern:size', '%s: %s is %dx%d from Octave, %dx%d in the CSV', what, name, ...
          size(a, 1), size(a, 2), size(b, 1), size(b, 2));
  end
  differ = find(any(num2hex(a) ~= num2hex(b), 2));
  if ~isempty(differ)
    k = differ(1);
    error('same_pattern:bits', '%s: %s differs at %d points, first point %d: %.17g in Octave, %.17g in the CSV', ...
          what, name, numel(differ), k, a(k), b(k));
  end
end

% The CSV is read with str2double: it must read any double's 17-digit text
% back as that double, or the comparison would say nothing.
function check_parse(what, values)
  back = str2double(arrayfun(@(v) sprintf('%.17g', v), values, 'UniformOutput', false));
  if any(any(num2hex(back) ~= num2hex(values), 2))
    error('same_pattern:parse', '%s: str2double does not read 17-digit texts back exactly', what);
  end
end
