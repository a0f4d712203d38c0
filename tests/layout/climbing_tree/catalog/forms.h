// Forms of catalog storage, climbing to the model editor above it.
#include "modeleditor/editor.h"
