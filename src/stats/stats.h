// Statistical procedures: one file or directory per command family.
#pragma once
