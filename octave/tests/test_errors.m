% Bad input raises an error with its identifier and a message naming what
% is wrong, and leaves the interpreter working; nothing crashes it.
bad_file = [tempname() '.txt'];
f = fopen(bad_file, 'w');
fprintf(f, '         2\n125 250\n0 1\n');
fclose(f);
cleanup = onCleanup(@() delete(bad_file));
tables = {[125 250 500], [0 1 3]};
hp = 'headphones';

% The call; its identifier; a piece of its message.
cases = {
  @() sonabrik_pattern(19.96, 60), 'sonabrik:badInput', '19.96'
  @() sonabrik_pattern(NaN, 60), 'sonabrik:badInput', 'not a finite number'
  @() sonabrik_pattern(1000, Inf), 'sonabrik:badInput', 'not a finite number'
  @() sonabrik_pattern(1000, -Inf), 'sonabrik:badInput', 'not a finite number'
  @() sonabrik_pattern([], []), 'sonabrik:badInput', 'no component'
  @() sonabrik_pattern(zeros(1, 0), zeros(0, 1)), 'sonabrik:badInput', 'no component'
  @() sonabrik_pattern([1000 2000], [60 70 80]), 'sonabrik:badInput', '2 frequencies but 3 levels'
  @() sonabrik_pattern(1000, [60 70]), 'sonabrik:badInput', '1 frequency but 2 levels'
  @() sonabrik_pattern([], 60), 'sonabrik:badInput', 'no component'
  @() sonabrik_pattern(1000 * ones(1, 2049), 60 * ones(1, 2049)), 'sonabrik:badInput', '2048'
  @() sonabrik_pattern('1000', 60), 'sonabrik:badInput', 'freq_hz must be real numbers, not char'
  @() sonabrik_pattern(1000, true), 'sonabrik:badInput', 'level_db must be real numbers, not logical'
  @() sonabrik_pattern(struct('f', 1000), 60), 'sonabrik:badInput', 'not struct'
  @() sonabrik_pattern(@sin, 60), 'sonabrik:badInput', 'not function_handle'
  @() sonabrik_pattern(1000 + 1i, 60), 'sonabrik:badInput', 'complex'
  @() sonabrik_pattern(sparse(1000), 60), 'sonabrik:badInput', 'sparse'
  @() sonabrik_pattern([1000 2000; 3000 4000], ones(2)), 'sonabrik:badInput', 'not a 2x2 array'
  @() sonabrik_pattern(ones(1, 1, 2) * 1000, [60 60]), 'sonabrik:badInput', 'row or a column of numbers, not a 1x1x2 array'
  @() sonabrik_pattern(1000, 60, 'outer'), 'sonabrik:badInput', 'not one of free, diffuse, headphones'
  @() sonabrik_pattern(1000, 60, 2), 'sonabrik:badInput', 'sound field must be text'
  @() sonabrik_pattern(1000, 60, ['free'; 'free']), 'sonabrik:badInput', 'one line of text'
  @() sonabrik_pattern(1000, 60, 'free', tables), 'sonabrik:badInput', 'only with headphones'
  @() sonabrik_pattern(1000, 60, hp, {[125 250], [0 1]}), 'sonabrik:badInput', '3 to 100'
  @() sonabrik_pattern(1000, 60, hp, {[], []}), 'sonabrik:badInput', '3 to 100'
  @() sonabrik_pattern(1000, 60, hp, {[125 250 500], [0 1]}), 'sonabrik:badInput', ...
      '3 frequencies but 2 corrections'
  @() sonabrik_pattern(1000, 60, hp, {[125 NaN 500], [0 1 3]}), 'sonabrik:badInput', 'finite'
  @() sonabrik_pattern(1000, 60, hp, {[125 500 250], [0 1 3]}), 'sonabrik:badInput', 'monotonic'
  @() sonabrik_pattern(1000, 60, hp, {[125 250 500]}), 'sonabrik:badInput', 'cell {frequency_hz, correction_db}'
  @() sonabrik_pattern(1000, 60, hp, 5), 'sonabrik:badInput', 'not double'
  @() sonabrik_pattern(1000, 60, hp, '/nonexistent/eardrum.txt'), 'sonabrik:file', ...
      '/nonexistent/eardrum.txt'
  @() sonabrik_pattern(1000, 60, hp, bad_file), 'sonabrik:badInput', 'fewer than 3 points'
  @() sonabrik_pattern(1000), 'sonabrik:badInput', 'takes 2 to 4 arguments, not 1'
  @() sonabrik_pattern(), 'sonabrik:badInput', 'takes 2 to 4 arguments, not 0'
  @() sonabrik_pattern(1000, 60, 'free', [], 1), 'sonabrik:badInput', 'takes 2 to 4 arguments, not 5'
  @() sonabrik_pattern({{NaN, 60}}), 'sonabrik:badInput', 'stimulus 1: a tone''s frequency'
  @() sonabrik_pattern({{1000, 60}, {1000, [60 70]}}), 'sonabrik:badInput', ...
      'stimulus 2: 1 frequency but 2 levels'
  @() sonabrik_pattern({{1000, 60}, {[1000 2000], [60 70 80]}}), 'sonabrik:badInput', ...
      'stimulus 2: 2 frequencies but 3 levels'
  @() sonabrik_pattern({{1000, 60}, 1000}), 'sonabrik:badInput', ...
      'stimulus 2 must be a cell {freq_hz, level_db}, not double'
  @() sonabrik_pattern({{1000, 60, 1}}), 'sonabrik:badInput', 'stimulus 1 must be a cell {freq_hz, level_db}, not a cell of 3'
  @() sonabrik_pattern({{'a', 60}}), 'sonabrik:badInput', 'stimulus 1''s freq_hz must be real numbers'
  @() sonabrik_pattern({{}}), 'sonabrik:badInput', 'stimulus 1 must be a cell {freq_hz, level_db}, not a cell of 0'
  @() sonabrik_pattern({{1000, 60}}, 'free', [], 4), 'sonabrik:badInput', 'takes 1 to 3 arguments'
  @() sonabrik_harmonics(200, 1000, 0, 60), 'sonabrik:badInput', 'fundamental must be above 0 Hz'
  @() sonabrik_harmonics(200, 1000, NaN, 60), 'sonabrik:badInput', 'not a finite number'
  @() sonabrik_harmonics(200, 1000, [200 300], 60), 'sonabrik:badInput', 'f0 must be one number, not 2 values'
  @() sonabrik_harmonics(200, 1000, [], 60), 'sonabrik:badInput', 'f0 must be one number, not 0 values'
  @() sonabrik_harmonics(200, 1000, 200, 60, 1:51), 'sonabrik:badInput', 'more than 50 removals'
  @() sonabrik_harmonics(200, 1000, 200, 60, [], 100:150), 'sonabrik:badInput', 'more than 50 additions'
  @() sonabrik_harmonics(200, 1000, 200, 60, [], [NaN 300]), 'sonabrik:badInput', 'not a finite number'
  @() sonabrik_harmonics(200, 1000, 200), 'sonabrik:badInput', 'takes 4 to 6 arguments, not 3'
  @() sonabrik_white_band(NaN, 1000, 30), 'sonabrik:badInput', 'not a finite number'
  @() sonabrik_white_band(1000, 100, 30), 'sonabrik:badInput', '1000'
  @() sonabrik_white_band(10, 1000, 30), 'sonabrik:badInput', '10'
  @() sonabrik_white_band(100, 1000, 'x'), 'sonabrik:badInput', 'spectrum_level must be real numbers'
  @() sonabrik_pink_band(100, 1000, 30, -5), 'sonabrik:badInput', '-5'
  @() sonabrik_pink_band(100, 1000, Inf), 'sonabrik:badInput', 'not a finite number'
  @() sonabrik_third_octaves(ones(1, 25)), 'sonabrik:badInput', '26 levels (bands 1 to 26), not 25'
  @() sonabrik_third_octaves(nan(1, 26)), 'sonabrik:badInput', 'not a number'
  @() sonabrik_third_octaves(ones(2, 13)), 'sonabrik:badInput', 'row or a column'
  @() sonabrik_read_eardrum('/nonexistent/eardrum.txt'), 'sonabrik:file', '/nonexistent/eardrum.txt'
  @() sonabrik_read_eardrum('/'), 'sonabrik:file', 'cannot read correction file /'
  @() sonabrik_read_eardrum(bad_file), 'sonabrik:badInput', [bad_file ', line 1: fewer than 3 points (2)']
  @() sonabrik_read_eardrum(42), 'sonabrik:badInput', 'path must be text, not double'
  @() sonabrik_read_eardrum(['a', char(0), 'b']), 'sonabrik:badInput', 'NUL'
  @() sonabrik_version(1), 'sonabrik:badInput', 'takes 0 arguments, not 1'
};

failures = 0;
for k = 1:size(cases, 1)
  [call, id, piece] = cases{k, :};
  try
    call();
    printf('case %d, %s: no error\n', k, func2str(call));
    failures = failures + 1;
  catch e
    if ~strcmp(e.identifier, id) || isempty(strfind(e.message, piece))
      printf('case %d, %s:\n  got %s: %s\n  wanted %s with "%s"\n', k, func2str(call), ...
             e.identifier, e.message, id, piece);
      failures = failures + 1;
    end
  end
end

% Too many outputs, which an anonymous function cannot ask for.
function_outputs = {
  'sonabrik_pattern', {1000, 60}, 2, 'gives at most 1 output, not 2'
  'sonabrik_pattern', {{{1000, 60}}}, 3, 'gives at most 2 outputs, not 3'
  'sonabrik_harmonics', {200, 1000, 200, 60}, 3, 'gives at most 2 outputs, not 3'
  'sonabrik_version', {}, 2, 'gives at most 1 output, not 2'
};
for k = 1:size(function_outputs, 1)
  [name, args, n, piece] = function_outputs{k, :};
  out = cell(1, n);
  try
    [out{:}] = feval(name, args{:});
    printf('%s with %d outputs: no error\n', name, n);
    failures = failures + 1;
  catch e
    if ~strcmp(e.identifier, 'sonabrik:badInput') || isempty(strfind(e.message, piece))
      printf('%s with %d outputs: got %s: %s\n', name, n, e.identifier, e.message);
      failures = failures + 1;
    end
  end
end

% A count of one is singular: whole messages, to their last letter.
whole_messages = {
  @() sonabrik_pattern(1000, [60 70]), 'sonabrik_pattern: 1 frequency but 2 levels'
  @() sonabrik_pattern({{1000, 60}, {1000, [60 70]}}), ...
      'sonabrik_pattern: stimulus 2: 1 frequency but 2 levels'
  @() sonabrik_pattern(1000, 60, hp, {[125 250 500], 3}), ...
      'sonabrik_pattern: eardrum table: 3 frequencies but 1 correction'
  @() sonabrik_pattern(1000, 60, hp, {1000, [0 1 3]}), ...
      'sonabrik_pattern: eardrum table: 1 frequency but 3 corrections'
};
for k = 1:size(whole_messages, 1)
  [call, message] = whole_messages{k, :};
  try
    call();
    printf('%s: no error\n', func2str(call));
    failures = failures + 1;
  catch e
    if ~strcmp(e.message, message)
      printf('%s:\n  got "%s"\n  wanted "%s"\n', func2str(call), e.message, message);
      failures = failures + 1;
    end
  end
end

% Every message begins with the function's name.
try
  sonabrik_white_band(10, 1000, 30);
catch e
  if ~strncmp(e.message, 'sonabrik_white_band: ', 21)
    printf('the message "%s" does not name the function\n', e.message);
    failures = failures + 1;
  end
end

% After all that the interpreter still computes.
p = sonabrik_pattern(1000, 60);
if abs(p.level_db(139) - 60) >= 0.05
  printf('after the errors: %.17g dB at ERB number 15.6\n', p.level_db(139));
  failures = failures + 1;
end
if failures > 0
  error('test_errors:failed', '%d of %d cases failed', failures, ...
        size(cases, 1) + size(function_outputs, 1) + size(whole_messages, 1) + 2);
end
printf('%d bad calls refused with their identifiers\n', ...
       size(cases, 1) + size(function_outputs, 1) + size(whole_messages, 1));
