#include "map/MapDocumentState.h"

void MapDocumentState::SetMainMapFile(const QString& file) {
  sMainMapFile = file;
  emit fileChanged(file);
}
