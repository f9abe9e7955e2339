// The sound device's parameter, format, state and error values as two X-macro lists.
//
// WIIAL_OPENAL_ENUMS: the values the device shares with the OpenAL 1.1 interface, each with the
// standard's name and value (a test holds them against the standard's own header).
// WIIAL_OWN_ENUMS: the device's additions: the remote-speaker source parameters (0xB000 + k routes
// a source to the speaker of remote k) and the two pre-encoded DSP-ADPCM formats.
//
// This header defines nothing but the lists; wiial.h makes them enumerators.
#ifndef KALVO_SOUND_DEVICE_WIIALENUMS_H
#define KALVO_SOUND_DEVICE_WIIALENUMS_H

// Applies the macro X to each name and value, so one list can produce enumerators or a table
// without the values being written twice. Nothing separates the entries, so X must supply its own
// comma or semicolon. Values may repeat: AL_NONE, AL_FALSE and AL_NO_ERROR are all 0, so one
// switch cannot have cases for two of them. The order of values matters too, as alDistanceModel
// accepts everything from AL_INVERSE_DISTANCE to AL_EXPONENT_DISTANCE_CLAMPED as one range. An
// entry added at the end needs a backslash on the line before it.
#define WIIAL_OPENAL_ENUMS(X)                                                                      \
  X(AL_NONE, 0x0000)                                                                               \
  X(AL_FALSE, 0)                                                                                   \
  X(AL_TRUE, 1)                                                                                    \
  X(AL_SOURCE_RELATIVE, 0x202)                                                                     \
  X(AL_CONE_INNER_ANGLE, 0x1001)                                                                   \
  X(AL_CONE_OUTER_ANGLE, 0x1002)                                                                   \
  X(AL_PITCH, 0x1003)                                                                              \
  X(AL_POSITION, 0x1004)                                                                           \
  X(AL_DIRECTION, 0x1005)                                                                          \
  X(AL_VELOCITY, 0x1006)                                                                           \
  X(AL_LOOPING, 0x1007)                                                                            \
  X(AL_BUFFER, 0x1009)                                                                             \
  X(AL_GAIN, 0x100A)                                                                               \
  X(AL_MIN_GAIN, 0x100D)                                                                           \
  X(AL_MAX_GAIN, 0x100E)                                                                           \
  X(AL_ORIENTATION, 0x100F)                                                                        \
  X(AL_SOURCE_STATE, 0x1010)                                                                       \
  X(AL_INITIAL, 0x1011)                                                                            \
  X(AL_PLAYING, 0x1012)                                                                            \
  X(AL_PAUSED, 0x1013)                                                                             \
  X(AL_STOPPED, 0x1014)                                                                            \
  X(AL_BUFFERS_QUEUED, 0x1015)                                                                     \
  X(AL_BUFFERS_PROCESSED, 0x1016)                                                                  \
  X(AL_REFERENCE_DISTANCE, 0x1020)                                                                 \
  X(AL_ROLLOFF_FACTOR, 0x1021)                                                                     \
  X(AL_CONE_OUTER_GAIN, 0x1022)                                                                    \
  X(AL_MAX_DISTANCE, 0x1023)                                                                       \
  X(AL_SOURCE_TYPE, 0x1027)                                                                        \
  X(AL_STATIC, 0x1028)                                                                             \
  X(AL_STREAMING, 0x1029)                                                                          \
  X(AL_UNDETERMINED, 0x1030)                                                                       \
  X(AL_FORMAT_MONO8, 0x1100)                                                                       \
  X(AL_FORMAT_MONO16, 0x1101)                                                                      \
  X(AL_FORMAT_STEREO8, 0x1102)                                                                     \
  X(AL_FORMAT_STEREO16, 0x1103)                                                                    \
  X(AL_FREQUENCY, 0x2001)                                                                          \
  X(AL_BITS, 0x2002)                                                                               \
  X(AL_CHANNELS, 0x2003)                                                                           \
  X(AL_SIZE, 0x2004)                                                                               \
  X(AL_NO_ERROR, 0)                                                                                \
  X(AL_INVALID_NAME, 0xA001)                                                                       \
  X(AL_INVALID_ENUM, 0xA002)                                                                       \
  X(AL_INVALID_VALUE, 0xA003)                                                                      \
  X(AL_INVALID_OPERATION, 0xA004)                                                                  \
  X(AL_OUT_OF_MEMORY, 0xA005)                                                                      \
  X(AL_VENDOR, 0xB001)                                                                             \
  X(AL_VERSION, 0xB002)                                                                            \
  X(AL_RENDERER, 0xB003)                                                                           \
  X(AL_EXTENSIONS, 0xB004)                                                                         \
  X(AL_DISTANCE_MODEL, 0xD000)                                                                     \
  X(AL_INVERSE_DISTANCE, 0xD001)                                                                   \
  X(AL_INVERSE_DISTANCE_CLAMPED, 0xD002)                                                           \
  X(AL_LINEAR_DISTANCE, 0xD003)                                                                    \
  X(AL_LINEAR_DISTANCE_CLAMPED, 0xD004)                                                            \
  X(AL_EXPONENT_DISTANCE, 0xD005)                                                                  \
  X(AL_EXPONENT_DISTANCE_CLAMPED, 0xD006)

// The four speaker values must stay consecutive, because alSourcei turns a parameter into a mask
// bit by subtracting AL_REMOTE_SPEAKER0: 0xB002 gives 1 << 2, which is 4. Speakers 1 to 3 share
// their values with AL_VENDOR, AL_VERSION and AL_RENDERER in the list above. The meaning therefore
// depends on the function called: alSourcei reads 0xB001 as a speaker and alGetString reads it as
// the vendor. A single switch cannot hold both groups.
#define WIIAL_OWN_ENUMS(X)                                                                         \
  X(AL_REMOTE_SPEAKER0, 0xB000)                                                                    \
  X(AL_REMOTE_SPEAKER1, 0xB001)                                                                    \
  X(AL_REMOTE_SPEAKER2, 0xB002)                                                                    \
  X(AL_REMOTE_SPEAKER3, 0xB003)                                                                    \
  X(AL_FORMAT_MONO_DSPADPCM, 0x1110)                                                               \
  X(AL_FORMAT_STEREO_DSPADPCM, 0x1111)

#endif
