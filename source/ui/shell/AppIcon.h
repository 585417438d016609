#pragma once
// The program's icon, drawn here: an orange disc with a white note, at every size asked.

#include <QIcon>

namespace vemro {

QIcon AppIcon();

}  // namespace vemro
