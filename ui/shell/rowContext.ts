// A settings row hands the id of its description to the control inside it, which names it as its accessible
// description.
export const DESCRIPTION_KEY = Symbol('row description');
