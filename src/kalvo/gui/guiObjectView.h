// GuiObjectView: a 3D view that shows three-space shapes outside the game world, for menus and
// presentation screens: one main shape in slot 0 and further shapes mounted on named nodes of the
// shapes already shown (33 slots in all), sequences imported from sequence files into a slot's
// shape (so every instance of that shape sees them) and played on the virtual millisecond clock,
// an orbit camera turned and zoomed by dragging or turning by itself, and a light of its own.
//
// Slots: a slot is empty when it holds no instance; resetting a slot destroys its thread and
// instance and resets every slot mounted on it (so no slot is left mounted on an empty one).
// Lookups by name see only slots that hold a shape. Failures are console messages that leave the
// slots as they were. Main thread only.
#ifndef KALVO_KALVO_GUI_GUIOBJECTVIEW_H
#define KALVO_KALVO_GUI_GUIOBJECTVIEW_H

#include "gui/guiTSControl.h"
#include "core/stream.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"

class TSShapeInstance;
class TSThread;

class GuiObjectView : public GuiTSCtrl {
  typedef GuiTSCtrl Parent;

public:
  enum { MaxSlots = 33, NameLength = 32 };

  struct meshObjects {
    struct meshs {
      TSShapeInstance* instance = nullptr;
      char name[NameLength] = {0};
      S32 hasSequence = 0;
      S32 mountNode = -1;
      S32 node = -1;
      S32 parent = 0;
      S32 detail = -1;
      TSThread* thread = nullptr;
      U32 lastTime = 0;

      // What the view's loadDSQ and setSequence do for this slot once found.
      bool loadDSQ(const char* file);
      bool setSequence(const char* sequence, F32 speed);
    };
    meshs slots[MaxSlots];
    TSShapeInstance* mainObject = nullptr;
    S32 mainDetail = -1;

    ~meshObjects();
    bool load(S32 slot, const char* name, const char* file, const char* skin, S32 parent,
              S32 node, S32 detail);
    // Resets the slot and, first, every slot mounted on it.
    void unLoad(S32 slot);
    S32 findOpen() const;
    S32 findMeshByName(const char* name) const;
    S32 findMeshByNode(const char* nodeName) const;
    void Clear();
  };

  GuiObjectView();
  ~GuiObjectView() override;
  DECLARE_CONOBJECT(GuiObjectView);
  static void initPersistFields();

  bool onWake() override;
  void onMouseUp(const GuiEvent& event) override;
  void onMouseDown(const GuiEvent& event) override;
  void onMouseDragged(const GuiEvent& event) override;
  void onRightMouseDown(const GuiEvent& event) override;
  void onRightMouseUp(const GuiEvent& event) override;
  void onRightMouseDragged(const GuiEvent& event) override;
  bool processCameraQuery(CameraQuery* query) override;
  void renderWorld(const RectI& updateRect) override;

  void loadObject(const char* name, const char* file, const char* skin, const char* parentName,
                  const char* nodeName, S32 detail);
  void unLoadObject(const char* name, const char* nodeName);
  void loadDSQ(const char* name, const char* file);
  void setSequence(const char* name, const char* sequence, F32 speed);
  void Clear();
  void setCamera();
  void setCamera(F32 rotX, F32 rotY, F32 rotZ, F32 distance);
  void setCameraOffset(F32 x, F32 y, F32 z);
  void setMouseOptions(bool zoom, bool rotate);
  void resetAngle() { spinAngle = 0.0f; }
  void resetAndStopRotate() {
    autoRotating = false;
    spinAngle = 0.0f;
  }
  void autoRotate(F32 speed);
  void getObjectTransform(MatrixF* out, S32 slot);

  S32 mouseState = 0;  // 0 no drag, 1 turning, 2 zooming
  bool zoomEnabled = true;
  bool rotateEnabled = true;
  F32 autoRotateSpeed = 0.0f;  // radians per second
  F32 spinAngle = 0.0f;        // radians
  bool autoRotating = false;
  Point3F cameraPos = Point3F(0, 0, 0);
  MatrixF cameraMatrix = MatrixF(true);
  Point3F cameraRot = Point3F(0, 0, 10);  // radians about x, y, z
  Point3F cameraOffset = Point3F(0, 0, 0);
  Point3F orbitCentre = Point3F(0, 0, 0);
  F32 minOrbitDistance = 0.0f;
  F32 orbitDistance = 0.0f;
  bool lit = false;
  bool animated = true;
  Point3F lightDirection = Point3F(0, 1, 0);
  ColorF lightColor = {0.6f, 0.58f, 0.5f, 1.0f};
  ColorF ambientColor = {0.3f, 0.3f, 0.3f, 1.0f};
  Point2I lastMousePoint = Point2I(0, 0);
  meshObjects meshes;
};

#endif
