% STIMULUS  A builder's two outputs as one cell {freq_hz, level_db}.
%
%   S = STIMULUS(NAME, ARGS...) calls sonabrik_NAME(ARGS...); with several
%   cells S1, S2, ... as STIMULUS('pool', S1, S2, ...) their components
%   pooled in the order given.
function s = stimulus(name, varargin)
  if strcmp(name, 'pool')
    f = cellfun(@(x) x{1}(:), varargin, 'UniformOutput', false);
    l = cellfun(@(x) x{2}(:), varargin, 'UniformOutput', false);
    s = {vertcat(f{:}), vertcat(l{:})};
  else
    [f, l] = feval(['sonabrik_' name], varargin{:});
    s = {f, l};
  end
end
