/*
 * fileChanged fires only when the file name really differs.
 */
#include "map/MapDocumentState.h"

void MapDocumentState::SetMainMapFile(const QString& file) {
  if (sMainMapFile_ == file) return;
  sMainMapFile_ = file;
  emit fileChanged(file);
}
