#include "ui/Resources.h"

#include <QtCore/qresource.h>

// Q_INIT_RESOURCE names a function in the global namespace, so it is called
// from outside any namespace.
static void InitResourcesOnce() { Q_INIT_RESOURCE(velmora); }

void InitVelmoraResources() {
  static const bool done = (InitResourcesOnce(), true);
  (void)done;
}
