// TalkDialog: one conversation read from an XML dialog file (root `dialog`): a list of
// monologues, each with a background picture, a speaker portrait, a text id, a voice id, a text
// colour, a read factor and up to four characters (bitmap and effect). Scripts step through the
// monologues and show them; this object only holds what the file says.
//
// File: each `monologue` child of `dialog` gives "background"; its first `text` child gives
// "portrait", "textid", "voiceid", "color" ("r g b" on 0-255, divided by 255 without clamping,
// alpha 1; fewer than three numbers leave white) and "readfactor" (a float; text that is not a
// number leaves 1); its first character_00 to character_03 children give "bitmap" and "effect".
// Every text field holds 63 characters (longer values are cut). Names match case included;
// element text is never read.
//
// A load replaces the monologues and keeps the current index. While the index is not below the
// count, and for a character index outside 0-3, the getters give empty texts, white and 1.
//
// A missing, unreadable or malformed file and a file without `dialog` end the program
// (kalvoXml.h). Main thread only.
#ifndef KALVO_KALVO_TALKDIALOG_H
#define KALVO_KALVO_TALKDIALOG_H

#include "console/simBase.h"
#include "core/stream.h"
#include "core/tVector.h"

class TalkDialog : public SimObject {
  typedef SimObject Parent;

public:
  enum : U32 { TextSize = 64, CharacterCount = 4 };

  struct sMonologueCharacter {
    char bitmap[TextSize];
    char effect[TextSize];
  };
  struct sMonologue {
    char background[TextSize];
    char portrait[TextSize];
    char textID[TextSize];
    char voiceID[TextSize];
    ColorF color;
    F32 readFactor;
    sMonologueCharacter characters[CharacterCount];
  };

  Vector<sMonologue> monologues;  // file order
  U8 currentMonologue;

  TalkDialog();
  ~TalkDialog() override;
  DECLARE_CONOBJECT(TalkDialog);

  // Reads the dialog file; false when a read stopped (test hook only).
  bool load(const char* path);

  S32 getMonologueCount() const { return S32(monologues.size() & 0xff); }
  void setMonologueCurrent(U8 index) { currentMonologue = index; }
  const char* getCurrentBackground() const;
  const char* getCurrentPortrait() const;
  const char* getCurrentTextID() const;
  const char* getCurrentVoiceID() const;
  const char* getCurrentCharacterBitmap(S32 character) const;
  const char* getCurrentCharacterEffect(S32 character) const;
  F32 getCurrentReadFactor() const;
  ColorF getCurrentColor() const;

private:
  // The current monologue, or null while the index is not below the count.
  const sMonologue* current() const;
};

#endif
