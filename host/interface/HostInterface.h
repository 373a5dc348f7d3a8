// Everything the effect knows of its host. Effect code includes this header and nothing else of the
// host's, so the platform's own declarations could stand in its place.
#pragma once

#include "Callbacks.h"
#include "CommandRecords.h"
#include "EffectWorld.h"
#include "HostTypes.h"
#include "ParamDef.h"
#include "SmartRender.h"
#include "Suites.h"
