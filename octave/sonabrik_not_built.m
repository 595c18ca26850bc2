function sonabrik_not_built(name)
%SONABRIK_NOT_BUILT  The error raised when a function's MEX file is missing.
%
%   Each sonabrik_*.m file holds a function's help text; the compiled
%   sonabrik_*.mex file of the same name, next to it, is what runs.  When
%   it is missing, the .m file runs instead and calls this.
  error('sonabrik:notBuilt', ...
        '%s: the compiled file %s.%s is not in %s; build it as the sonabrik documentation says (docs/octave.md)', ...
        name, name, mexext(), fileparts(mfilename('fullpath')));
end
