#pragma once

#include <QWidget>
#include <QWindow>

namespace vorlind {

// Makes owner the window manager's owner of window (transient for it), so that a click on the
// owner never buries window. Only the native windows are linked: a widget parent would disable
// window together with a disabled owner. Does nothing while owner has no native window yet.
inline void SetOwnerWindow(QWidget* window, const QWidget* owner) {
  if (!window || !owner) return;
  QWindow* ownerHandle = owner->window()->windowHandle();
  if (!ownerHandle) return;
  window->winId();  // creates the native window, keeping the position given so far
  if (QWindow* handle = window->windowHandle()) handle->setTransientParent(ownerHandle);
}

}  // namespace vorlind
