; The installer's version include: the values of src/core/version.h
; (checked by `tarvelo --manage check_version_consistency`).
#define MyAppVersion "1.0.0"
#define MyAppFileVersion "1.0.0.0"
#define MyAppProductVersion "1.0.0"
