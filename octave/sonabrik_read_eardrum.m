function varargout = sonabrik_read_eardrum(varargin)
%SONABRIK_READ_EARDRUM  An eardrum correction file.
%
%   [FREQUENCY_HZ, CORRECTION_DB] = SONABRIK_READ_EARDRUM(PATH) reads the
%   correction file PATH as the interactive program reads it: a count (3
%   to 100) in the first ten characters of the first line, then that many
%   frequencies in Hz and, from the line after the last frequency, as many
%   corrections in dB.  Two columns of equal length; the cell
%   {FREQUENCY_HZ, CORRECTION_DB} is an EARDRUM argument of
%   SONABRIK_PATTERN, and so is PATH itself.
%
%       [f, c] = sonabrik_read_eardrum('eardrum.txt');
%       p = sonabrik_pattern(1000, 60, 'headphones', {f, c});
%
%   Errors: sonabrik:file when the file cannot be opened or read;
%   sonabrik:badInput, naming the file and line, when its contents are
%   not a correction table, or when PATH is not text.
%
%   See also SONABRIK_PATTERN, SONABRIK_OVER_TIME.
  sonabrik_not_built(mfilename);
end
