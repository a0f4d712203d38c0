// The component services of this module as a RiskServices set.
#pragma once
#include "component/interface/risk_services.h"

const RiskServices* rsk_real_services();
