// Stands in for the maker's libLensCore.so in the Android configure test:
// the build only reads its SONAME and names it among the needed libraries.
int kavro_lens_core_stand_in(void);
int kavro_lens_core_stand_in(void) { return 0; }
