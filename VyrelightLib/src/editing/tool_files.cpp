// The editing interface's streams, safe writes, data files, packages and text helpers.
#include "vyrelight_editing.h"

// Gives tools the model's streams, file writing, typed data stores, packages and text helpers
// under public names. A stream is created, filled by a read or a write, and then destroyed. A safe
// write is begun, written in one or more pieces, and then either committed or abandoned. Data
// files go through a dictionary and a store, and packages are built entry by entry or loaded
// whole. The handles carry all the state, as this layer has none.
vyr_stream_s* vyr_CreateStream(void) { return vyr__create_stream(); }
void vyr_DestroyStream(vyr_stream_s* stream) { vyr__free_stream(stream); }
// The destination comes first, as with memcpy and unlike vyr_CopyGraph.
bool vyr_CopyStream(vyr_stream_s* destination, const vyr_stream_s* source) { return vyr__copy_stream(destination, source); }
// Returns the stream object by value, where vyr_CreateStream returns a pointer, so the result
// isn't something obtained from that call.
vyr_stream_s vyr_ViewStream(const char* text, uint64_t length) { return vyr__view_stream(text, length); }
bool vyr_WriteBytesToStream(vyr_stream_s* stream, const void* bytes, uint64_t length) { return vyr__copy_data_to_stream(stream, bytes, length); }
// Returns nothing, so a failed read has to be noticed from the state of the stream. Ask for the
// NUL when the contents will be used as a C string: three bytes of text need a fourth to end them.
void vyr_ReadEntireFile(const char* path, vyr_stream_s* stream, bool add_nul) { vyr__read_entire_file(path, stream, add_nul); }
// The result is an ordinary FILE*, so a non-null one has to be closed by the caller.
FILE* vyr_OpenFile(const char* path, const char* mode) { return vyr__open_file(path, mode); }
bool vyr_PathIsFolder(const char* path) { return vyr__path_is_folder(path); }
bool vyr_SaveFile(const char* path, const void* bytes, size_t length) { return vyr__save_file(path, bytes, length); }
// Starts the sequence that the next three calls continue with the same file object; stop if this
// returns false.
bool vyr_BeginSafeFile(vyr_safe_file_s* file, const char* path) { return vyr__safe_file_begin(file, path); }
bool vyr_WriteSafeFile(vyr_safe_file_s* file, const void* bytes, size_t length) { return vyr__safe_file_write(file, bytes, length); }
// A true result from each write isn't the end of the matter: the commit has its own result, which
// also has to be checked.
bool vyr_CommitSafeFile(vyr_safe_file_s* file) { return vyr__safe_file_commit(file); }
void vyr_AbandonSafeFile(vyr_safe_file_s* file) { vyr__safe_file_abandon(file); }
vyr_data_types_dictionary_s* vyr_GetDataDictionary(void) { return vyr__context_dictionary(); }
void vyr_InitialiseDataDictionary(vyr_data_types_dictionary_s* dictionary) { vyr__initialise_dictionary(dictionary); }
// The kind goes out through the pointer and the bool tells whether the lookup worked, so read the
// kind only after true.
bool vyr_GetDataType(vyr_data_types_dictionary_s* dictionary, const char* key, size_t length, vyr_data_type* kind) { return vyr__get_data_type(dictionary, key, length, kind); }
bool vyr_AddDataBool(vyr_storage_map_t<vyr_data_entry_s>* store, const char* key, bool value) { return vyr__add_data_value_bool(store, key, value); }
bool vyr_AddDataInt(vyr_storage_map_t<vyr_data_entry_s>* store, const char* key, int value) { return vyr__add_data_value_int(store, key, value); }
bool vyr_AddDataFloat(vyr_storage_map_t<vyr_data_entry_s>* store, const char* key, float value) { return vyr__add_data_value_float(store, key, value); }
bool vyr_AddDataText(vyr_storage_map_t<vyr_data_entry_s>* store, const char* key, const char* text) { return vyr__add_data_value_str(store, key, text); }
bool vyr_AddDataColor(vyr_storage_map_t<vyr_data_entry_s>* store, const char* key, vyr_rgba8_s color) { return vyr__add_color_value(store, key, color); }
const char* vyr_GetDataText(vyr_storage_map_t<vyr_data_entry_s>* store, const char* key) { return vyr__get_data_str_value(store, key); }
// Colours go in as vyr_rgba8_s through vyr_AddDataColor but come out as a uint32_t, so the caller
// has to convert to get the same type back.
uint32_t vyr_GetDataColor(vyr_storage_map_t<vyr_data_entry_s>* store, const char* key) { return vyr__get_data_color_value(store, key); }
// Gives no result, unlike vyr_LoadDataFile, so a caller can't tell from the call whether the text
// was understood.
void vyr_ParseDataText(vyr_data_types_dictionary_s* dictionary, vyr_storage_map_t<vyr_data_entry_s>* store, const char* text, size_t length) { vyr__parse_data_text(dictionary, store, text, length); }
bool vyr_LoadDataFile(vyr_data_types_dictionary_s* dictionary, vyr_storage_map_t<vyr_data_entry_s>* store, const char* path) { return vyr__load_data_file(dictionary, store, path); }
// Needs only the store and the path, while loading also needs the dictionary.
bool vyr_SaveDataFile(vyr_storage_map_t<vyr_data_entry_s>* store, const char* path) { return vyr__save_data_file(store, path); }
vyr_package_s* vyr_CreatePackage(const char* path) { return vyr__create_package(path); }
void vyr_FreePackage(vyr_package_s* package) { vyr__free_package(package); }
void vyr_AddPackageEntry(vyr_package_s* package, vyr_package_entry_info_t entry) { vyr__add_entry_to_package(package, entry); }
vyr_package_entry_info_t* vyr_GetPackageEntry(vyr_package_s* package, const char* name) { return vyr__get_package_file(package, name); }
uint32_t vyr_ListPackageEntries(const char* path, const char* prefix, vyr_vector_t<vyr_str_t<256>>* names) { return vyr__list_package_entries(path, prefix, names); }
// Works from a path, with no package object to create or free. The result is a uint32_t and not a
// bool, so it shouldn't be read as simple success or failure like that of vyr_SavePackage.
uint32_t vyr_LoadPackageEntry(const char* path, const char* name, vyr_stream_s* stream) { return vyr__load_file_from_package(path, name, stream); }
uint32_t vyr_LoadPackageFile(const char* path, vyr_package_s* package) { return vyr__load_package_file(path, package); }
uint32_t vyr_LoadPackageStream(vyr_stream_s* stream, vyr_package_s* package) { return vyr__load_package_stream(stream, package); }
// No path is passed, so where the file goes has to come from the package itself.
bool vyr_SavePackage(vyr_package_s* package) { return vyr__save_package_disk(package); }
// The pieces go into a vector with no limit argument, where vyr_SplitLinePieces takes a maximum.
void vyr_SplitText(const char* text, uint64_t length, vyr_vector_t<vyr_str_t<256>>* pieces, char delimiter) { vyr__split_string_stack(text, length, pieces, delimiter); }
long vyr_ReadLeadingInteger(const char* text) { return vyr__read_leading_long(text); }
float vyr_TextFloat(float value) { return vyr__text_float(value); }
bool vyr_NamesMatchIgnoringCase(const char* a, const char* b) { return vyr__names_match_ignoring_case(a, b); }
