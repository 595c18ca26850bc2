function varargout = sonabrik_over_time(varargin)
%SONABRIK_OVER_TIME  The excitation pattern of a sound frame by frame.
%
%   [LEVELS, TIMES] = SONABRIK_OVER_TIME(FILE, CALIBRATION, LEVEL_DB) cuts
%   one channel of the sound file FILE (WAV, FLAC, AIFF, Ogg and every
%   other format libsndfile reads) into Hann-windowed frames of 40 ms
%   (2048 samples at 48 kHz: the power of two of samples nearest the frame
%   length), one every 10 ms, and gives each frame's excitation pattern.
%   LEVELS is a frames x 372 matrix, row k the excitation levels (dB,
%   never below -100) of frame k at the 372 points of the ERB-number scale
%   (ERB number 1.8 to 38.9 in steps of 0.1); TIMES a column of the frames'
%   centres in seconds from the start of the sound.  Only frames that lie
%   wholly inside the stretch are analysed.
%
%   The level is always stated: CALIBRATION 'rms' means that the whole
%   stretch's unweighted RMS level is LEVEL_DB dB SPL (so that the frames
%   keep the sound's own rise and fall; the channel's mean is taken away
%   first), 'full-scale' that a full-scale sinusoid (peak 1.0; integer
%   samples scaled so that full scale is 1.0) is LEVEL_DB dB SPL.  Each
%   frame's pattern is then, bit for bit, the pattern SONABRIK_PATTERN gives
%   the components SONABRIK_SOUND finds in that frame's samples alone at
%   the full-scale level; a frame without power from 20 to 18000 Hz is
%   silent, every point at -100 dB.
%
%   [LEVELS, TIMES] = SONABRIK_OVER_TIME(SAMPLES, RATE_HZ, CALIBRATION,
%   LEVEL_DB) analyses SAMPLES (a frames x channels matrix, a column a
%   channel, as audioread gives them; a row or a column is one channel)
%   sampled at RATE_HZ Hz.
%
%   SONABRIK_OVER_TIME(..., NAME, VALUE, ...) takes the settings by name
%   ([] for a value takes the default):
%       'channel'     the channel analysed, 1 on (default: the first, with
%                     a warning when there are more);
%       'start_s'     where the stretch starts, seconds (default 0);
%       'duration_s'  how long it lasts, seconds (0: to the end);
%       'frame_s'     the frame length, seconds (default 0.04): shorter
%                     frames follow the sound more closely in time and
%                     resolve less in frequency; from 256 samples on;
%       'hop_s'       from one frame's start to the next one's, seconds
%                     (default 0.01), at least one sample, at most the frame;
%       'rms_band'    what an RMS level states: 'whole' (the default, the
%                     whole signal) or 'analysed' (its part from 20 to
%                     18000 Hz);
%       'field'       the sound field: 'free' (the default), 'diffuse' or
%                     'headphones';
%       'eardrum'     with headphones only, an eardrum correction: a file's
%                     name or a cell {FREQUENCY_HZ, CORRECTION_DB}, as
%                     SONABRIK_PATTERN takes it;
%       'jobs'        the threads the frames are computed on (0, the
%                     default: one per processor); the numbers are the same
%                     on any number.
%
%   [LEVELS, TIMES, GRID] = SONABRIK_OVER_TIME(...) also gives a struct of
%   the layout: frequency_hz and erb_number (the points, 372x1 columns, as
%   SONABRIK_PATTERN gives them), silent (a logical column, true for a
%   silent frame), sample_rate_hz, channels (of the sound), channel (the one
%   analysed), frame_length and hop (samples), frames, frame_s and hop_s
%   (seconds), start_s and duration_s (the stretch, in whole samples), and
%   with the RMS calibration rms_level_db and band_level_db, the stretch's
%   level and its level from 20 to 18000 Hz ([] at full scale).
%
%       [levels, t, g] = sonabrik_over_time('speech.wav', 'rms', 65, ...
%                                           'hop_s', 0.005);
%       imagesc(t, g.erb_number, levels');
%       axis xy;
%
%   Ctrl-C interrupts the computation between frames.
%
%   Samples at full scale (the recording may clip), a rate below 36 kHz, a
%   channel chosen among several and more than 0.1 dB of the channel's
%   power outside 20 to 18000 Hz give a warning with the identifier
%   sonabrik:soundWarning.
%
%   Errors: sonabrik:badInput, with the library's message, for a frame
%   shorter than 256 samples, a hop under a sample or longer than the
%   frame, a stretch shorter than one frame or out of range, samples that
%   are not finite, an RMS level of silence, an unknown option, or an
%   argument of the wrong type or size; sonabrik:file for a sound file or
%   an eardrum file that cannot be opened or decoded.
%
%   See also SONABRIK_SOUND, SONABRIK_PATTERN, SONABRIK_READ_EARDRUM.
  sonabrik_not_built(mfilename);
end
