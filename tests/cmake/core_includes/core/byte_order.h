// The little-endian helpers.
#pragma once
