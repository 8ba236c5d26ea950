#include "shell/ListAndMapCommands.h"

#include "map/MapDocuments.h"
#include "map/MapViewCommands.h"
#include "shell/StationPopups.h"
#include "map/StationRemoval.h"
#include "shell/frmFilter.h"

void ConnectListAndMapCommands(frmMain& form) {
  ConnectStationRemoval(form);
  ConnectFilterCommands(form);
  ConnectMapDocumentCommands(form);
  ConnectMapViewCommands(form);
  ConnectStationPopups(form);
}
