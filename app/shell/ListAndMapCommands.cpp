#include "shell/ListAndMapCommands.h"

#include <QAction>
#include <utility>

#include "map/MapDocuments.h"
#include "map/MapViewCommands.h"
#include "shell/StationPopups.h"
#include "map/StationRemoval.h"
#include "shell/frmFilter.h"
#include "shell/frmMain.h"

namespace {

// The four removal commands, each on the tree's selected node.
void ConnectStationRemoval(frmMain& form) {
  const std::pair<QAction*, void (*)(const RemovalParts&)> commands[] = {
      {form.mnuRemoveStation, RemoveSelectedStation},
      {form.mnuClearReports, ClearSelectedSource},
      {form.mnuClearAllReports, ClearAllReports},
      {form.mnuUnloadFolder, UnloadSelectedFolder},
  };
  for (const auto& [item, command] : commands)
    QObject::connect(item, &QAction::triggered, &form, [&form, command] { command(form.Removal()); });
}

}  // namespace

void ConnectListAndMapCommands(frmMain& form) {
  ConnectStationRemoval(form);
  ConnectFilterCommands(form);
  ConnectMapDocumentCommands(form);
  ConnectMapViewCommands(form);
  ConnectStationPopups(form);
}
