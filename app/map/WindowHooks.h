#pragma once
// The few things of the map and message views that only the main window can
// do.

class QWidget;

class WindowHooks {
 public:
  // The window itself: owner of dialogs, boxes and tool windows.
  virtual QWidget* WindowWidget() = 0;
  // Brings the map view up in the right pane.
  virtual void ShowMapView() = 0;

 protected:
  WindowHooks() = default;
  ~WindowHooks() = default;
};
