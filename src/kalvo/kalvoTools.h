// KalvoTools: the player's tools as one XML tool file describes them (root `tools`, one `tool`
// element each): id, name and description text ids, icon, hint, the remote handling text, and two
// key/value lists (gameplay, visual). Scripts load the file, pick a current tool and read values;
// no native part uses them.
//
// Texts are fixed fields, cut to their size minus one and always terminated: id 31 characters,
// icon, hint and remote text 63, field keys 63, field values 127. Text ids resolve as the order
// files' do (the element's text names a script global variable). Every id and key comparison
// ignores case and the first match wins; unlike an order step's lookup there is no platform key.
//
// A missing, unreadable or malformed file and a file without `tools` end the program
// (kalvoXml.h). Main thread only.
#ifndef KALVO_KALVO_KALVOTOOLS_H
#define KALVO_KALVO_KALVOTOOLS_H

#include "console/simBase.h"
#include "core/tVector.h"

class KalvoTools : public SimObject {
  typedef SimObject Parent;

public:
  enum : U32 { IdSize = 32, TextSize = 64, KeySize = 64, ValueSize = 128 };

  struct Field {
    char key[KeySize];
    char value[ValueSize];
  };
  typedef Vector<Field*> FieldList;

  struct Tool {
    char id[IdSize];
    S32 nameID;
    S32 descID;
    char icon[TextSize];
    char hint[TextSize];
    char wiimote[TextSize];
    FieldList gameplay;
    FieldList visual;
    ~Tool();
  };

  Vector<Tool*> tools;  // file order, owned
  Tool* current;        // one of tools, or null

  KalvoTools();
  ~KalvoTools() override;
  DECLARE_CONOBJECT(KalvoTools);

  // Reads the tool file: the tools held so far go, there is no current tool, and each `tool`
  // becomes one tool (an element without `id` has the empty id; a `variable` without `key` or
  // `value` is skipped). Logs "[Kalvo] Loaded '<path>' tools". False when a read stopped (test
  // hook only).
  bool load(const char* path);
  // Deletes every tool and forgets the current tool.
  void clear();
  // The first tool whose id equals id ignoring case, or null.
  Tool* findTool(const char* id) const;
  // The first value of key in that list of the first tool named id; "" when either is unknown.
  const char* getToolGameplay(const char* id, const char* key) const;
  const char* getToolVisual(const char* id, const char* key) const;
};

#endif
