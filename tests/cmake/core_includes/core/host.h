// What the core needs from its host.
#pragma once
