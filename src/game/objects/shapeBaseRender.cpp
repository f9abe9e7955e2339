// ShapeBase in the client's frame: the render-frame counter and the 3D view's world services that
// let a view pick shape objects (shapeBase.h).
#include "game/objects/shapeBase.h"
#include "gui/guiTSControl.h"
#include "scene/sceneContainer.h"


namespace {

bool viewGetShape(SimObject* object, Box3F* worldBox, MatrixF* worldToObject, Point3F* scale) {
  ShapeBase* shape = dynamic_cast<ShapeBase*>(object);
  if (!shape)
    return false;
  *worldBox = shape->getWorldBox();
  *worldToObject = shape->getWorldTransform();
  *scale = shape->getScale();
  return true;
}

bool viewCastShapeRay(SimObject* object, const Point3F& start, const Point3F& end,
                      GuiTSRayHit* hit) {
  ShapeBase* shape = dynamic_cast<ShapeBase*>(object);
  RayInfo info;
  if (!shape || !shape->castRay(start, end, &info))
    return false;
  hit->objectId = shape->getId();
  hit->point = info.point;
  hit->normal = info.normal;
  return true;
}

}  // namespace

void shapeBaseInstallViewServices() {
  GuiTSWorldServices services = GuiTSCtrl::worldServices();
  services.getShape = viewGetShape;
  services.castShapeRay = viewCastShapeRay;
  GuiTSCtrl::setWorldServices(&services);
}
