# Writes the PAC functions' JavaScript into a C++ source file, as one string.
file(READ "${INPUT}" text)
file(WRITE "${OUTPUT}" "// Generated from pac_functions.js.\nextern const char kPacFunctions[];\nconst char kPacFunctions[] = R\"pacjs(${text})pacjs\";\n")
