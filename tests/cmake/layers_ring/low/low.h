// The bottom folder.
#pragma once
