// DRUVVehicle and DRUVVehicleData: class registration (druvVehicle.h).
#include "game/vehicles/druvVehicle.h"

IMPLEMENT_CO_DATABLOCK_V1(DRUVVehicleData);
IMPLEMENT_CO_NETOBJECT_V1(DRUVVehicle);
