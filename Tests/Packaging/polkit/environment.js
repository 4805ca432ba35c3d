// What polkitd gives a rules file, in the same JavaScript engine (Duktape, ECMAScript 5.1): the
// polkit object with addRule, Result and spawn, and the action and subject of a check as its init.js
// builds them (an action's details are read with lookup; the subject's fields are plain values).
var polkit = {
    Result: {
        NO: "no",
        YES: "yes",
        AUTH_SELF: "auth_self",
        AUTH_SELF_KEEP: "auth_self_keep",
        AUTH_ADMIN: "auth_admin",
        AUTH_ADMIN_KEEP: "auth_admin_keep",
        NOT_HANDLED: null
    },
    _ruleFuncs: [],
    addRule: function(callback) { this._ruleFuncs.push(callback); },
    addAdminRule: function(callback) {},
    log: function(message) { print(message); },
    // Runs nothing: returns what the test says the command prints (_outputs, by its arguments
    // joined with spaces), and throws as polkitd does for a command that fails where it says
    // nothing.
    _outputs: {},
    spawn: function(argv) {
        var output = this._outputs[argv.join(" ")];
        if (output === undefined) throw new Error("Error spawning helper: " + argv[0] + " exited with status 1");
        return output;
    },
    // The first rule that returns a result decides; none, and the action's own defaults apply.
    _runRules: function(action, subject) {
        for (var n = 0; n < this._ruleFuncs.length; n++) {
            var result = this._ruleFuncs[n](action, subject);
            if (result) return result;
        }
        return null;
    }
};

function Action(id, details) {
    this.id = id;
    for (var key in details) this["_detail_" + key] = details[key];
    this.lookup = function(name) { return this["_detail_" + name]; };
}

function Subject(fields) {
    for (var key in fields) this[key] = fields[key];
    this.isInGroup = function(group) { return this.groups.indexOf(group) >= 0; };
    this.isInNetGroup = function(netGroup) { return false; };
}
