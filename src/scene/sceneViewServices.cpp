// The world services a 3D view control reaches through GuiTSWorldServices that the scene layer
// provides: the server container's ray cast for picking (hit as object id, world point and
// normal). Other entries of the record are left as their own subsystems installed them.
#include "gui/guiTSControl.h"
#include "scene/sceneContainer.h"
#include "scene/sceneObject.h"

namespace {

bool viewCastRay(const Point3F& start, const Point3F& end, U32 typeMask, GuiTSRayHit* hit) {
  RayInfo info;
  if (!gServerContainer.castRay(start, end, typeMask, &info) || !info.object)
    return false;
  hit->objectId = info.object->getId();
  hit->point = info.point;
  hit->normal = info.normal;
  return true;
}

}  // namespace

void containerInstallViewServices() {
  GuiTSWorldServices services = GuiTSCtrl::worldServices();
  services.castRay = viewCastRay;
  GuiTSCtrl::setWorldServices(&services);
}
