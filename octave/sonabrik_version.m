function varargout = sonabrik_version(varargin)
%SONABRIK_VERSION  The library's version.
%
%   V = SONABRIK_VERSION() is the version of the sonabrik library the
%   functions were built on, as text 'major.minor'.
%
%   Errors: sonabrik:badInput when given an argument.
%
%   See also SONABRIK_PATTERN.
  sonabrik_not_built(mfilename);
end
