// The metadata document of the Risk class (runtime/om/risk_metadata.cpp).
#pragma once
#include "host/om.h"

const qor_om_metadata_document* qor_om_risk_metadata();
