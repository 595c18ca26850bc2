function varargout = sonabrik_sound(varargin)
%SONABRIK_SOUND  The components of a recording, from its samples.
%
%   [FREQ_HZ, LEVEL_DB] = SONABRIK_SOUND(SAMPLES, RATE_HZ, CALIBRATION,
%   LEVEL_DB) is the long-term spectrum of SAMPLES (a frames x channels
%   matrix, a column a channel, as audioread gives them; a row or a column
%   is one channel) sampled at RATE_HZ Hz, as components: the power in
%   slices 10 Hz wide from 20 to 18000 Hz, one component a slice at its
%   power-weighted mean frequency; slices more than 100 dB below the
%   strongest are left out.  The level is always stated: CALIBRATION
%   'rms' means that the analysed samples' unweighted RMS level is
%   LEVEL_DB dB SPL (of the loudest analysed channel; each channel's mean
%   is taken away first), 'full-scale' that a full-scale
%   sinusoid (peak 1.0) is LEVEL_DB dB SPL.  FREQ_HZ and LEVEL_DB are
%   columns, ready for SONABRIK_PATTERN; each channel is an ear, so with
%   several channels analysed each is a cell array of columns, one a
%   channel.
%
%   SONABRIK_SOUND(SAMPLES, RATE_HZ, CALIBRATION, LEVEL_DB, CHANNEL,
%   START_S, DURATION_S, RESOLUTION_HZ) analyses channel CHANNEL alone (1
%   on; 0 or []: every channel) of the stretch from START_S seconds
%   lasting DURATION_S seconds (0 or []: to the end), with frames whose
%   bins are at most RESOLUTION_HZ Hz wide (0.1 to 10; []: 1.5); a
%   stretch shorter than a frame, from 256 samples on, is analysed with the
%   longest frame that fits it.
%
%   SONABRIK_SOUND(..., RESOLUTION_HZ, RMS_CHANNELS, RMS_BAND) says which
%   channel an RMS level states: 'loudest' (the default; the others keep
%   their differences to it), 'pooled' (the mean square of the analysed
%   channels together) or 'each' (every channel alone); and of which band:
%   'whole' (the default, the whole signal) or 'analysed' (its part from 20
%   to 18000 Hz).  A silent channel gives a warning and empty columns.
%
%       [x, fs] = audioread('vowel.wav');
%       [f, l] = sonabrik_sound(x, fs, 'rms', 70);
%       p = sonabrik_pattern(f, l, 'free');
%
%   Ctrl-C interrupts the analysis between blocks of samples.
%
%   Samples at full scale (the recording may clip), a rate below 36 kHz
%   (nothing above half of it is represented), more than 0.1 dB of a
%   channel's power outside 20 to 18000 Hz and a silent channel give a
%   warning with the identifier sonabrik:soundWarning.
%
%   Errors: sonabrik:badInput, with the library's message, for samples
%   that are not finite, silence in every analysed channel, an empty or
%   out-of-range stretch, one shorter than 256 samples, or an argument of
%   the wrong type or size.
%
%   See also SONABRIK_PATTERN, SONABRIK_OVER_TIME.
  sonabrik_not_built(mfilename);
end
