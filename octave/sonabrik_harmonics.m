function varargout = sonabrik_harmonics(varargin)
%SONABRIK_HARMONICS  The components of a harmonic complex tone.
%
%   [FREQ_HZ, LEVEL_DB] = SONABRIK_HARMONICS(FIRST, LAST, F0, LEVEL) are
%   the harmonics FIRST, FIRST + F0, FIRST + 2*F0, ... (Hz) up to the one
%   nearest to LAST (halves upward), each at LEVEL dB SPL: two columns of
%   equal length.  F0 must be above 0 Hz.
%
%   [FREQ_HZ, LEVEL_DB] = SONABRIK_HARMONICS(FIRST, LAST, F0, LEVEL,
%   REMOVE, ADD) leaves out each harmonic exactly equal to a frequency of
%   REMOVE (at most 50; one that matches no harmonic is passed over) and
%   appends the frequencies of ADD (at most 50), at LEVEL too.  REMOVE and
%   ADD are row or column vectors, [] for none.
%
%       [f, l] = sonabrik_harmonics(200, 1000, 200, 60, 600);
%       % f is [200; 400; 800; 1000], l is 60 for each
%
%   Errors: sonabrik:badInput, with the library's message, for a value it
%   does not take (NaN, F0 <= 0, more than 50 removals or additions, more
%   than 2048 components) or an argument of the wrong type or size.
%
%   See also SONABRIK_PATTERN, SONABRIK_WHITE_BAND, SONABRIK_PINK_BAND,
%   SONABRIK_THIRD_OCTAVES.
  sonabrik_not_built(mfilename);
end
