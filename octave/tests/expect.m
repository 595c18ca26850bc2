% EXPECT  Fails the test with a message unless OK is true.
%
%   EXPECT(OK, FORMAT, ...) raises the error test:failed with the message
%   sprintf(FORMAT, ...) when OK is false (or empty, or holds a false).
function expect(ok, varargin)
  if isempty(ok) || ~all(ok(:))
    error('test:failed', varargin{:});
  end
end
