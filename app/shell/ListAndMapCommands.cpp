#include "shell/ListAndMapCommands.h"

#include "map/MapDocuments.h"
#include "map/MapViewCommands.h"
#include "stations/StationPopups.h"
#include "stations/StationRemoval.h"
#include "stations/frmFilter.h"

void ConnectListAndMapCommands(frmMain& form) {
  ConnectStationRemoval(form);
  ConnectFilterCommands(form);
  ConnectMapDocumentCommands(form);
  ConnectMapViewCommands(form);
  ConnectStationPopups(form);
}
