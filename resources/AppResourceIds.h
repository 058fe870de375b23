// Resource ids of the launcher's icon, manifest and version information, shared by the
// resource script and the code that looks the resources up.
#pragma once

// Explorer shows the first icon group of an executable: named groups sort before numbered ones,
// so the launcher's icon is numbered 1 and no other icon group is named.
#define QUIVO_APP_ICON_ID 1
// The id the loader reads a process's manifest from (CREATEPROCESS_MANIFEST_RESOURCE_ID).
#define QUIVO_MANIFEST_ID 1
#define QUIVO_VERSION_INFO_ID 1
