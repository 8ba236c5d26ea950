/*
 * Defines the one instance of each dialog variable struct; ResetDialogVars puts each back to its
 * member defaults.
 */
#include "core/DialogVars.h"

namespace vars {
frmTcpVars frmTcp;
commDialogVars commDialog;
frmGpsVars frmGps;
frmFilterVars frmFilter;
frmImportVars frmImport;
frmMainVars frmMain;

void ResetDialogVars() {
  frmTcp = {};
  commDialog = {};
  frmGps = {};
  frmFilter = {};
  frmImport = {};
  frmMain = {};
}
}  // namespace vars
