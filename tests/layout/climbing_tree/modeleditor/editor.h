// The model editor, above catalog storage.
#pragma once
#include "catalog/forms.h"
